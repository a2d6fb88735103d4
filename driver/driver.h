// The shared records and operations of the build driver, one section per module: the
// formula evaluator, the configuration reader, the string helpers, the host services and
// the pass runner. What one module alone uses stays static in its own source file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every text the driver reads from its configuration is at most this long.
constexpr size_t MAX_TEXT = 255;

// ---------------------------------------------------------------------------------------
// formula: formulas in one variable X, compiled to postfix code and evaluated on a stack.

// Codes 1 to 127 push a value slot; 128 and 129 are the parentheses while compiling;
// 130 + (table position - 1) are the operators and functions.
constexpr int SLOT_X = 1;               // the argument
constexpr int FIRST_NUMBER_SLOT = 4;    // the formula's numbers, in order of appearance
constexpr int LAST_NUMBER_SLOT = 64;    // the slot below the letter A
constexpr int CODE_OPEN = 128;
constexpr int CODE_CLOSE = 129;
constexpr int CODE_NEGATE = 130;        // the first operator; its code is its precedence
constexpr int CODE_LAST = 161;          // the 32nd table position (positions 22 to 32 are empty)
constexpr int MAX_CODE = 255;

struct Formula {
    uint8_t code[MAX_CODE];             // postfix code
    int code_length;
    long double slot[128];              // value slots; letter slots are never set and stay 0
};

Formula compile_formula(const std::string &text);
long double evaluate_formula(const Formula &formula, long double x);
// The formula at X = 0, rounded halves to even; a result that is not finite counts as 0.
long double formula_whole_number(const std::string &text);
// A whole number in decimal without a sign for zero.
std::string whole_number_text(long double value);

// ---------------------------------------------------------------------------------------
// config: the configuration file, read at once into sections of key/value entries.

enum ConfigStatus { CONFIG_READ = 0, CONFIG_CANNOT_OPEN = 1, CONFIG_READ_ERROR = 5 };
enum ConfigCode { FOUND = 0, NOT_A_FLAG = 2, NOT_A_NUMBER = 4, NO_SUCH_KEY = 6, NO_SUCH_SECTION = 7 };

struct ConfigEntry {
    std::string key;        // upper case, at most 255 characters
    std::string value;      // at most 255 characters, quotes kept
};

struct ConfigSection {
    std::string name;                   // upper case
    std::vector<ConfigEntry> entries;   // in the order of their first appearance
};

struct ConfigFile {
    int status;                             // a ConfigStatus
    std::vector<ConfigSection> sections;    // in the order of their first appearance
};

ConfigFile open_config(const std::string &file_name);
int read_config_text(const ConfigFile &config, const std::string &section, const std::string &key,
                     std::string &text);
int read_config_flag(const ConfigFile &config, const std::string &section, const std::string &key,
                     bool &flag);
int read_config_number(const ConfigFile &config, const std::string &section, const std::string &key,
                       long double &number);

// Exposed for the tests: one line's references, and an IF directive's condition.
std::string substitute_variables(ConfigFile &config, const std::string &line);
bool condition_holds(const std::string &condition);

// ---------------------------------------------------------------------------------------
// strings: text helpers and the sorted name sets of the pass runner.

std::string upper_case(const std::string &text);
std::string cut_text(const std::string &text);      // the first 255 characters
std::string replace_all(const std::string &text, const std::string &pattern,
                        const std::string &replacement);
bool split_first(std::string &text, const std::string &separators, std::string &first);
std::string file_extension(const std::string &name);    // after the first "."
std::string file_base(const std::string &name);         // before the first "."

// A set of names in byte order without duplicates, indexed by position.
using NameSet = std::vector<std::string>;
void insert_name(NameSet &set, const std::string &name);
bool contains_name(const NameSet &set, const std::string &name);

// ---------------------------------------------------------------------------------------
// host: the command interpreter, file deletion and the environment of this machine.

struct CommandResult {
    int exit_code;          // the interpreter's exit status (128 + signal when killed)
    int error;              // 0, or the system's error number when it could not be started
};

CommandResult run_in_interpreter(const std::string &command, bool quiet);
void delete_file(const std::string &name);     // a missing file is not reported
std::string environment_value(const std::string &name);    // empty when unset

// ---------------------------------------------------------------------------------------
// runner: the command line, the passes and the exit statuses of the driver.

constexpr int PASS_OPTION_COUNT = 20;
constexpr uint32_t UNLIMITED_PASSES = 0xFFFFFFFFu;

struct RunSettings {
    std::string config_name;        // "varnock.ini" unless -i names another
    std::string log_name;           // empty: the log is the standard output
    std::string final_output_name;  // "a.out" unless -o names another
    uint32_t max_passes;            // -t; unlimited by default
    bool verbose;                   // -v
    std::string pass_options[PASS_OPTION_COUNT];   // -1 to -20, for "%s"
    std::vector<std::string> argument_list;        // the words, quoted ones joined
    NameSet input_set;                             // the source files
};

std::vector<std::string> join_quoted_words(int argc, char **argv);
RunSettings read_command_line(int argc, char **argv);
int driver_main(int argc, char **argv);
