// Host services: runs a command through the command interpreter (the program named by
// COMSPEC, else /bin/sh), deletes files and reads the environment. The only module that
// knows how this machine starts programs.
#include "driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static std::string interpreter_path() {
    std::string comspec = environment_value("COMSPEC");
    return comspec.empty() ? "/bin/sh" : comspec;
}

// A Unix shell takes "-c COMMAND"; any other interpreter is taken to be DOS-like and
// takes "/C COMMAND".
static bool is_unix_shell(const std::string &path) {
    std::string name = path.substr(path.rfind('/') + 1);
    return name == "sh" || name == "bash" || name == "dash" || name == "ksh" || name == "zsh";
}

static int exit_status(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return 1;
}

CommandResult run_in_interpreter(const std::string &command, bool quiet) {
    std::string path = interpreter_path();
    bool unix_shell = is_unix_shell(path);
    std::string switch_word = unix_shell ? "-c" : "/C";
    std::string text = command + (quiet ? (unix_shell ? " > /dev/null" : " > NUL") : "");
    char *argv[] = {&path[0], &switch_word[0], &text[0], nullptr};
    fflush(nullptr);    // what the driver wrote comes before what the command writes
    pid_t child;
    int error = posix_spawnp(&child, path.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) return CommandResult{0, error};
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return CommandResult{0, errno};
    }
    return CommandResult{exit_status(status), 0};
}

void delete_file(const std::string &name) { unlink(name.c_str()); }

std::string environment_value(const std::string &name) {
    if (name.empty()) return "";
    const char *value = getenv(name.c_str());
    return value ? value : "";
}
