// Pass runner: reads the command line and the configuration, then runs the configured
// passes one after another over the set of files, each pass per file or once for all
// files, and ends with the driver's exit status. Owns the run settings, the log and the
// set of files carried from pass to pass.
#include "driver.h"

#include <cmath>
#include <cstdio>

static const char *const BANNER = "Varnock, the C=16 C-Compiler Frontend, Version 0.1";

// The run's settings and files; filled by read_command_line, input_set changes per pass.
static RunSettings settings;
// The configuration file, read once before the first pass.
static ConfigFile config;
// Where error lines go: the log file, or the standard output when none was named.
static FILE *log_file = stdout;
static bool log_named = false;

// One pass's settings, read from its section "Pass" followed by its number.
struct PassSettings {
    std::string section;        // "Pass1", ...; also the name in error lines
    std::string program;        // command template with %i, %o and %s
    std::string output_file;    // "%f", or a name template with %n
    std::string name;           // the name in progress lines
    std::string options;        // the text for %s
    bool delete_input;
    bool quiet;
    bool single;                // per-file mode
    NameSet extension_set;
};

static void write_line(FILE *file, const std::string &text) {
    fwrite(text.data(), 1, text.size(), file);
    fputc('\n', file);
}

// ---------------------------------------------------------------------------------------
// The command line.

// A word that begins with a double quote is joined with the following words up to the one
// that holds the closing quote; the quotes and what follows the closing one are dropped.
std::vector<std::string> join_quoted_words(int argc, char **argv) {
    std::vector<std::string> list;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if (word.empty() || word[0] != '"') {
            list.push_back(word);
            continue;
        }
        std::string argument = word.substr(1);
        while (argument.find('"') == std::string::npos && i + 1 < argc) argument += std::string(" ") + argv[++i];
        list.push_back(argument.substr(0, argument.find('"')));
    }
    return list;
}

// A whole number written with digits only; larger values than 32 bits hold are clamped.
static bool whole_number(const std::string &text, uint64_t &value) {
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value > UNLIMITED_PASSES ? value : value * 10 + uint64_t(c - '0');
    }
    return true;
}

// -N TEXT: a number that is not 1 to 20 still takes its word, which is then dropped.
static void pass_option(RunSettings &run, const std::string &word, const std::string &text) {
    uint64_t number = 0;
    if (!whole_number(word.substr(1), number) || number < 1 || number > PASS_OPTION_COUNT) return;
    run.pass_options[number - 1] = replace_all(text, "\"", "");
}

// Applies the option in list[k]; returns how many following words it took.
static size_t option(RunSettings &run, const std::vector<std::string> &list, size_t k) {
    const std::string &word = list[k];
    bool has_next = k + 1 < list.size();
    std::string next = has_next ? list[k + 1] : "";
    char letter = word.size() > 1 ? word[1] : 0;
    uint64_t number = 0;
    if (letter == 'v') run.verbose = true;
    if (!has_next) return 0;
    switch (letter) {
    case 'i': run.config_name = next; return 1;
    case 'l': run.log_name = next; return 1;
    case 'o': run.final_output_name = next; return 1;
    case 't':
        if (whole_number(next, number) && number > 0)
            run.max_passes = number > UNLIMITED_PASSES ? UNLIMITED_PASSES : uint32_t(number);
        return 1;
    }
    if (letter >= '0' && letter <= '9') {
        pass_option(run, word, next);
        return 1;
    }
    return 0;
}

// Empty words name no file and are passed over.
RunSettings read_command_line(int argc, char **argv) {
    RunSettings run;
    run.config_name = "varnock.ini";
    run.final_output_name = "a.out";
    run.max_passes = UNLIMITED_PASSES;
    run.verbose = false;
    run.argument_list = join_quoted_words(argc, argv);
    const std::vector<std::string> &list = run.argument_list;
    for (size_t k = 0; k < list.size(); k++) {
        if (list[k].empty()) continue;
        if (list[k][0] != '-') insert_name(run.input_set, list[k]);
        else k += option(run, list, k);
    }
    return run;
}

static bool named_on_command_line(const std::string &name) {
    for (const std::string &word : settings.argument_list)
        if (word == name) return true;
    return false;
}

// Files named on the command line are never deleted.
static void delete_intermediate(const std::string &name) {
    if (!named_on_command_line(name)) delete_file(name);
}

// ---------------------------------------------------------------------------------------
// Pass settings.

// A failing status never reaches the caller as 0, although only the low 8 bits are kept:
// pass 41 without "Program" would otherwise end with 512, read as success.
static int low_status(uint64_t status) {
    int low = int(status & 0xFF);
    return status != 0 && low == 0 ? 255 : low;
}

static NameSet extension_set(const std::string &extensions) {
    NameSet set;
    std::string rest = extensions, piece;
    while (split_first(rest, ",", piece)) insert_name(set, piece);
    insert_name(set, rest);
    return set;
}

// Returns 0, or the exit status for the setting that is missing or invalid.
static uint64_t read_pass_settings(uint64_t pass, PassSettings &p) {
    p.section = "Pass" + std::to_string(pass);
    p.delete_input = p.quiet = p.single = false;
    p.options = pass <= PASS_OPTION_COUNT ? settings.pass_options[pass - 1] : "";
    if (read_config_text(config, p.section, "Program", p.program) != FOUND) return 10 * pass + 102;
    if (read_config_text(config, p.section, "OutputFile", p.output_file) != FOUND) return 10 * pass + 103;
    read_config_flag(config, p.section, "DeleteInput", p.delete_input);
    read_config_flag(config, p.section, "Quiet", p.quiet);
    if (read_config_text(config, p.section, "Name", p.name) != FOUND) p.name = p.section;
    std::string extensions;
    if (read_config_text(config, p.section, "Extensions", extensions) != FOUND || extensions.empty())
        return 10 * pass + 104;
    if (read_config_flag(config, p.section, "single", p.single) != FOUND) return 10 * pass + 105;
    p.extension_set = extension_set(extensions);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Running the passes.

static bool run_command(const PassSettings &p, const std::string &command) {
    if (settings.verbose) write_line(stdout, command);
    CommandResult result = run_in_interpreter(command, p.quiet);
    if (result.exit_code != 0) {
        write_line(log_file, "Error during executing " + p.section);
        write_line(log_file, "Exitcode : " + std::to_string(result.exit_code));
        return false;
    }
    if (result.error != 0) {
        write_line(log_file, "Error during executing " + p.section);
        write_line(log_file, "Errorcose : " + std::to_string(result.error));
        return false;
    }
    return true;
}

static std::string command_text(const PassSettings &p, const std::string &inputs, const std::string &output) {
    std::string command = replace_all(p.program, "%i", inputs);
    command = replace_all(command, "%o", output);
    return replace_all(command, "%s", p.options);
}

static bool accepts(const PassSettings &p, const std::string &name) {
    return contains_name(p.extension_set, file_extension(name));
}

// The set can shrink while it is walked (two inputs with one output name), so the walk
// also stops at its end. An input is never deleted when it is its own output.
static uint64_t run_per_file(const PassSettings &p) {
    size_t n = settings.input_set.size();
    for (size_t i = 0; i < n && i < settings.input_set.size(); i++) {
        std::string file = settings.input_set[i];
        if (file_extension(file).empty() || !accepts(p, file)) continue;
        std::string output = p.output_file == "%f" ? settings.final_output_name
                                                   : replace_all(p.output_file, "%n", file_base(file));
        if (settings.verbose) write_line(stdout, file + " : " + p.name + " -> " + output);
        bool ok = run_command(p, command_text(p, file, output));
        if (p.delete_input && file != output) delete_intermediate(file);
        if (!ok) {
            delete_intermediate(output);
            return 200;
        }
        settings.input_set.erase(settings.input_set.begin() + long(i));
        insert_name(settings.input_set, output);
    }
    return 0;
}

// A failed command is reported and the run goes on.
static void run_all_at_once(const PassSettings &p) {
    std::string inputs;
    for (const std::string &name : settings.input_set)
        if (accepts(p, name)) inputs += name + " ";
    std::string output = p.output_file == "%f"
                             ? settings.final_output_name
                             : replace_all(p.output_file, "%n", file_base(settings.final_output_name));
    if (settings.verbose) write_line(stdout, inputs + " : " + p.name + " -> " + output);
    run_command(p, command_text(p, inputs, output));
    for (const std::string &name : settings.input_set)
        if (accepts(p, name) && name != output) delete_intermediate(name);
    settings.input_set = NameSet{output};
}

static uint64_t run_pass(uint64_t pass) {
    PassSettings p;
    uint64_t status = read_pass_settings(pass, p);
    if (status != 0) return status;
    if (p.single) return run_per_file(p);
    run_all_at_once(p);
    return 0;
}

// ---------------------------------------------------------------------------------------
// The main sequence.

// A log that cannot be created leaves the log on the standard output.
static void open_log() {
    if (settings.log_name.empty()) return;
    FILE *file = fopen(settings.log_name.c_str(), "w");
    if (!file) return;
    log_file = file;
    log_named = true;
}

static void write_summary() {
    std::string line;
    for (const std::string &name : settings.input_set) line += name + " ";
    line += "-> " + settings.final_output_name;
    write_line(stdout, line);
    if (log_named) write_line(log_file, line);
}

// The number of passes to run, or false when "Passes" is not a number.
static bool pass_count(uint64_t &count) {
    long double passes = 0;
    if (read_config_number(config, "General", "Passes", passes) != FOUND) return false;
    passes = nearbyintl(passes);
    count = passes < 1 ? 0 : passes > UNLIMITED_PASSES ? UNLIMITED_PASSES : uint64_t(passes);
    if (settings.max_passes < count) count = settings.max_passes;
    return true;
}

static uint64_t run_passes() {
    config = open_config(settings.config_name);
    uint64_t count = 0;
    if (!pass_count(count)) {
        write_line(log_file, "Error in inifile : no entry \"Passes\" found!");
        return 101;
    }
    for (uint64_t pass = 1; pass <= count; pass++) {
        uint64_t status = run_pass(pass);
        if (status != 0) return status;
    }
    write_line(stdout, "");
    return 0;
}

int driver_main(int argc, char **argv) {
    write_line(stdout, BANNER);
    settings = read_command_line(argc, argv);
    if (settings.input_set.empty()) {
        write_line(stdout, "Error : No inputfiles specified!");
        return 110;
    }
    open_log();
    write_summary();
    uint64_t status = run_passes();
    fflush(stdout);
    if (log_named) fclose(log_file);
    return low_status(status);
}
