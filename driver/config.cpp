// Configuration reader: reads the configuration file once into sections of entries,
// following its conditional blocks and replacing variable references and bracketed
// formulas (computed by the formula evaluator) while it reads; then answers lookups of
// text, flags and numbers by section and key.
#include "driver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// The section that key lines go to while the file is read; -1 before the first header.
static int current_section = -1;
// References that may still be replaced in the line being read. Values from the
// environment may hold references to themselves; the budget ends such a chain.
static int reference_budget = 0;
constexpr int MAX_REFERENCES = 1024;

static bool is_name_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

static std::string strip_leading_spaces(const std::string &text) {
    size_t at = text.find_first_not_of(' ');
    return at == std::string::npos ? "" : text.substr(at);
}

static std::string strip_trailing_blanks(const std::string &text) {
    size_t at = text.find_last_not_of(" \t");
    return at == std::string::npos ? "" : text.substr(0, at + 1);
}

static std::string cut_at_comment(const std::string &text) { return text.substr(0, text.find(';')); }

static bool begins_with(const std::string &text, const char *prefix) {
    return text.compare(0, std::string(prefix).size(), prefix) == 0;
}

static int find_section(const ConfigFile &config, const std::string &name) {
    std::string wanted = upper_case(name);
    for (size_t i = 0; i < config.sections.size(); i++)
        if (config.sections[i].name == wanted) return int(i);
    return -1;
}

static int find_entry(const ConfigSection &section, const std::string &key) {
    std::string wanted = upper_case(key);
    for (size_t i = 0; i < section.entries.size(); i++)
        if (section.entries[i].key == wanted) return int(i);
    return -1;
}

static int add_section(ConfigFile &config, const std::string &name) {
    int at = find_section(config, name);
    if (at >= 0) return at;
    config.sections.push_back(ConfigSection{upper_case(name), {}});
    return int(config.sections.size()) - 1;
}

// A key already present keeps its place and takes the new value.
static void set_entry(ConfigSection &section, const std::string &key, const std::string &value) {
    if (key.empty()) return;
    int at = find_entry(section, key);
    if (at >= 0) section.entries[at].value = value;
    else section.entries.push_back(ConfigEntry{key, value});
}

// ---------------------------------------------------------------------------------------
// References: $[formula], $NAME, ${NAME}, ${#NAME}, ${NAME:=DEFAULT}.

static std::string substitute_in(ConfigFile &config, const std::string &line);

// The formula at position at (just after "$["), up to the first "]" or the end of the text.
static std::string formula_value(ConfigFile &config, const std::string &text, size_t at, size_t &end) {
    size_t close = text.find(']', at);
    end = close == std::string::npos ? text.size() : close + 1;
    std::string formula = text.substr(at, (close == std::string::npos ? text.size() : close) - at);
    return whole_number_text(formula_whole_number(substitute_in(config, formula)));
}

// The value of a variable: its entry in [Var], else the environment; the default when empty.
// The default form enters NAME=DEFAULT into [Var] when [Var] has no entry for NAME.
static std::string variable_value(ConfigFile &config, const std::string &name, bool has_default,
                                  const std::string &default_text) {
    int var = find_section(config, "VAR");
    int entry = var >= 0 ? find_entry(config.sections[var], name) : -1;
    std::string value = entry >= 0 ? config.sections[var].entries[entry].value
                                   : cut_text(environment_value(name));
    if (value.empty()) value = default_text;
    if (entry < 0 && has_default && !name.empty()) {
        var = add_section(config, "VAR");
        set_entry(config.sections[var], upper_case(name), default_text);
    }
    return value;
}

static std::string take_name(const std::string &text, size_t &at) {
    size_t start = at;
    while (at < text.size() && is_name_char(text[at])) at++;
    return text.substr(start, at - start);
}

// The reference at position at (just after the removed "$"); end is set past its text.
// In the braced form the character after the name (or default) is taken as the closing
// brace without looking at it, so ${NAME:x} reads as ${NAME} followed by x}.
static std::string reference_value(ConfigFile &config, const std::string &text, size_t at, size_t &end) {
    if (at < text.size() && text[at] == '[') return formula_value(config, text, at + 1, end);
    bool braced = at < text.size() && text[at] == '{';
    if (braced) at++;
    bool length_form = braced && at < text.size() && text[at] == '#';
    if (length_form) at++;
    std::string name = take_name(text, at);
    bool has_default = braced && text.compare(at, 2, ":=") == 0;
    std::string default_text;
    if (has_default) {
        at += 2;
        default_text = take_name(text, at);
    }
    if (braced && at < text.size()) at++;
    end = at;
    std::string value = variable_value(config, name, has_default, default_text);
    return length_form ? std::to_string(value.size()) : value;
}

// Scanning resumes at the inserted text, so values may hold references themselves.
static std::string substitute_in(ConfigFile &config, const std::string &line) {
    std::string text = line;
    bool quoted = false;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') quoted = !quoted;
        if (c != '$' || quoted) {
            i++;
            continue;
        }
        if (reference_budget <= 0) break;
        reference_budget--;
        text.erase(i, 1);
        size_t end = i;
        std::string value = reference_value(config, text, i, end);
        text = cut_text(text.substr(0, i) + value + text.substr(end));
    }
    return text;
}

std::string substitute_variables(ConfigFile &config, const std::string &line) {
    reference_budget = MAX_REFERENCES;
    return substitute_in(config, line);
}

// ---------------------------------------------------------------------------------------
// Reading the file.

// A condition that does not begin with "[" does not hold; a missing "]" ends the formula
// at the end of the line.
bool condition_holds(const std::string &condition) {
    std::string text = strip_leading_spaces(condition);
    if (text.empty() || text[0] != '[') return false;
    size_t close = text.find(']');
    std::string formula = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    return formula_whole_number(formula) > 0;
}

static void section_header(ConfigFile &config, const std::string &line) {
    std::string name = upper_case(line).substr(1);
    name = name.substr(0, name.find(']'));
    current_section = add_section(config, upper_case(substitute_variables(config, name)));
}

// Key lines before the first section header belong to no section and are dropped.
static void key_line(ConfigFile &config, const std::string &line) {
    std::string text = strip_leading_spaces(cut_at_comment(substitute_variables(config, line)));
    size_t eq = text.find('=');
    if (eq == std::string::npos || current_section < 0) return;
    std::string key = upper_case(strip_trailing_blanks(text.substr(0, eq)));
    std::string value = strip_trailing_blanks(strip_leading_spaces(text.substr(eq + 1)));
    set_entry(config.sections[current_section], key, value);
}

// One open conditional block.
struct Block {
    bool holds;             // its condition
    bool in_else;           // past its ELSE directive
};

static void directive(const std::string &line, std::vector<Block> &blocks) {
    std::string text = upper_case(line.substr(1));
    if (begins_with(text, "IF")) blocks.push_back(Block{condition_holds(text.substr(2)), false});
    else if (begins_with(text, "ELSE") && !blocks.empty()) blocks.back().in_else = true;
    else if (begins_with(text, "ENDIF") && !blocks.empty()) blocks.pop_back();
}

// Only the innermost block decides whether a line is read: a block inside a skipped part
// still follows its own condition.
static void read_config_line(ConfigFile &config, const std::string &raw, std::vector<Block> &blocks) {
    std::string line = cut_at_comment(strip_leading_spaces(raw));
    if (line.empty()) return;
    if (line[0] == '.') {
        directive(line, blocks);
        return;
    }
    if (!blocks.empty() && blocks.back().holds == blocks.back().in_else) return;
    if (line[0] == '[') section_header(config, line);
    else key_line(config, line);
}

// One line ended by LF, without one CR just before the LF, cut to 255 characters; a last
// line without LF is still a line. Returns 1 for a line, 0 at the end, -1 on a read error.
static int read_line(FILE *file, std::string &line) {
    line.clear();
    size_t length = 0;      // of the whole line; only its first 256 characters are kept
    int c = fgetc(file);
    if (c == EOF) return ferror(file) ? -1 : 0;
    while (c != EOF && c != '\n') {
        if (length++ <= MAX_TEXT) line += char(c);
        c = fgetc(file);
    }
    if (ferror(file)) return -1;
    if (c == '\n' && length == line.size() && !line.empty() && line.back() == '\r') line.pop_back();
    line = cut_text(line);
    return 1;
}

ConfigFile open_config(const std::string &file_name) {
    ConfigFile config{CONFIG_READ, {}};
    FILE *file = fopen(file_name.c_str(), "rb");
    if (!file) {
        config.status = CONFIG_CANNOT_OPEN;
        return config;
    }
    current_section = -1;
    std::vector<Block> blocks;
    std::string line;
    int got;
    while ((got = read_line(file, line)) > 0) read_config_line(config, line, blocks);
    if (got < 0) config.status = CONFIG_READ_ERROR;
    fclose(file);
    current_section = -1;
    return config;
}

// ---------------------------------------------------------------------------------------
// Lookups.

int read_config_text(const ConfigFile &config, const std::string &section, const std::string &key,
                     std::string &text) {
    if (config.status != CONFIG_READ) {
        text.clear();
        return FOUND;
    }
    int s = find_section(config, section);
    if (s < 0) return NO_SUCH_SECTION;
    int e = find_entry(config.sections[s], key);
    if (e < 0) return NO_SUCH_KEY;
    text = config.sections[s].entries[e].value;
    return FOUND;
}

int read_config_flag(const ConfigFile &config, const std::string &section, const std::string &key,
                     bool &flag) {
    std::string text;
    int code = read_config_text(config, section, key, text);
    if (code != FOUND) return code;
    text = upper_case(text);
    if (text == "1" || text == "YES" || text == "TRUE" || text == "JA") flag = true;
    else if (text == "0" || text == "NO" || text == "FALSE" || text == "NEIN") flag = false;
    else return NOT_A_FLAG;
    return FOUND;
}

// A decimal real: an optional sign, digits with at most one ".", an optional exponent.
static bool is_decimal_number(const std::string &text) {
    size_t i = 0, digits = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) i++;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) digits++;
    if (i < text.size() && text[i] == '.') i++;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) digits++;
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) i++;
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++;
        if (i == start) return false;
    }
    return i == text.size();
}

int read_config_number(const ConfigFile &config, const std::string &section, const std::string &key,
                       long double &number) {
    std::string text;
    int code = read_config_text(config, section, key, text);
    if (code != FOUND) return code;
    if (!is_decimal_number(text)) return NOT_A_NUMBER;
    long double value = strtold(text.c_str(), nullptr);
    if (!std::isfinite(value)) return NOT_A_NUMBER;
    number = value;
    return FOUND;
}
