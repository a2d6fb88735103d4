// Line reading, writing and replacing shared by the filters, and the text-file main loop
// of nlfix and semisplit with its exit statuses.
#include "filters.h"

void replace_all(std::string &line, const std::string &pattern, const std::string &replacement) {
    if (pattern.empty()) return;
    size_t at = line.find(pattern);
    while (at != std::string::npos) {
        line.replace(at, pattern.size(), replacement);
        if (line.size() > MAX_LINE) line.resize(MAX_LINE);
        size_t next = at + replacement.size();
        if (next >= line.size()) return;
        at = line.find(pattern, next);
    }
}

// Peeking leaves the byte in the stream; a read error is not the end.
bool text_at_end(FILE *file) {
    int c = fgetc(file);
    if (c == EOF) return !ferror(file);
    ungetc(c, file);
    return false;
}

bool read_text_line(FILE *file, std::string &line) {
    line.clear();
    size_t length = 0;      // of the whole line; only its first 256 characters are kept
    int c = fgetc(file);
    while (c != EOF && c != '\n') {
        if (length++ <= MAX_LINE) line += char(c);
        c = fgetc(file);
    }
    if (ferror(file)) return false;
    if (c == '\n' && length == line.size() && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > MAX_LINE) line.resize(MAX_LINE);
    return true;
}

// The terminator is not part of the line; bytes past 255 are dropped.
int read_byte_line(FILE *file, std::string &line) {
    line.clear();
    int c = fgetc(file);
    while (c != EOF && c != '\n' && c != '\r') {
        if (line.size() < MAX_LINE) line += char(c);
        c = fgetc(file);
    }
    if (c == EOF) return BYTE_LINE_BROKEN;
    if (text_at_end(file)) return BYTE_LINE_READ;
    int next = fgetc(file);
    if (next == EOF) return BYTE_LINE_NO_NEXT;
    if (c == '\r' && next == '\n') return BYTE_LINE_READ;
    if (fseek(file, -1, SEEK_CUR) != 0) return BYTE_LINE_NO_STEP_BACK;
    return BYTE_LINE_READ;
}

bool write_line(FILE *file, const std::string &line) {
    if (fwrite(line.data(), 1, line.size(), file) != line.size()) return false;
    return fwrite("\r\n", 1, 2, file) == 2;
}

// Exit statuses: 1 input cannot be opened, 2 output cannot be created, 3 reading a line
// fails, 4 writing a line fails, 5 closing the output fails, 6 closing the input fails.
// An absent argument is an empty file name, which cannot be opened.
int filter_text_file(int argc, char **argv, const char *pattern, const char *replacement) {
    FILE *in = fopen(argc > 1 ? argv[1] : "", "rb");
    if (!in) return 1;
    FILE *out = fopen(argc > 2 ? argv[2] : "", "wb");
    if (!out) return 2;
    std::string line;
    while (!text_at_end(in)) {
        if (!read_text_line(in, line)) return 3;
        replace_all(line, pattern, replacement);
        if (!write_line(out, line)) return 4;
    }
    if (fclose(out) != 0) return 5;
    if (fclose(in) != 0) return 6;
    return 0;
}
