// String helpers of the driver: upper-casing, the 255-character cut, replace-all, splitting
// at separators, the parts of a file name, and the sorted name sets of the pass runner.
#include "driver.h"

#include <algorithm>

// Only ASCII letters change, whatever the host's locale says about other bytes.
std::string upper_case(const std::string &text) {
    std::string out = text;
    for (char &c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string cut_text(const std::string &text) {
    return text.size() > MAX_TEXT ? text.substr(0, MAX_TEXT) : text;
}

// Searching goes on after the inserted replacement, so a replacement that holds the
// pattern is not replaced again.
std::string replace_all(const std::string &text, const std::string &pattern,
                        const std::string &replacement) {
    if (pattern.empty()) return text;
    std::string out = text;
    size_t at = out.find(pattern);
    while (at != std::string::npos) {
        out.replace(at, pattern.size(), replacement);
        at = out.find(pattern, at + replacement.size());
    }
    return out;
}

bool split_first(std::string &text, const std::string &separators, std::string &first) {
    size_t at = text.find_first_of(separators);
    if (at == std::string::npos) return false;
    first = text.substr(0, at);
    text.erase(0, at + 1);
    return true;
}

std::string file_extension(const std::string &name) {
    size_t dot = name.find('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string file_base(const std::string &name) {
    return name.substr(0, name.find('.'));
}

// std::string compares its characters as unsigned bytes, and a prefix sorts first.
void insert_name(NameSet &set, const std::string &name) {
    auto at = std::lower_bound(set.begin(), set.end(), name);
    if (at == set.end() || *at != name) set.insert(at, name);
}

bool contains_name(const NameSet &set, const std::string &name) {
    return std::binary_search(set.begin(), set.end(), name);
}
