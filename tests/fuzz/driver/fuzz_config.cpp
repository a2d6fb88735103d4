// Fuzzing harness of the configuration reader: each input is a configuration file, read
// and then looked up. Not part of the build; build.sh next to it builds it with libFuzzer.
#include "driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static std::string path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    path = "/tmp/fuzz_config_" + std::to_string(getpid()) + ".ini";
    setenv("SELF", "$SELF$SELF", 1);
    setenv("LOOP", "$[$LOOP]", 1);
    setenv("OTHER", "${SELF:=x}${#LOOP}", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    ConfigFile config = open_config(path);
    for (const ConfigSection &s : config.sections) {
        if (s.name.size() > MAX_TEXT) abort();
        for (const ConfigEntry &e : s.entries) {
            if (e.key.empty() || e.key.size() > MAX_TEXT || e.value.size() > MAX_TEXT) abort();
            std::string text;
            bool flag = false;
            long double number = 0;
            if (read_config_text(config, s.name, e.key, text) != FOUND) abort();
            read_config_flag(config, s.name, e.key, flag);
            read_config_number(config, s.name, e.key, number);
        }
    }
    return 0;
}
