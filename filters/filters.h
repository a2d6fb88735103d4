// The shared part of the three line filters: lines of at most 255 characters, the
// replace-all routine, the two line readers and the CR LF line writer.
#pragma once

#include <cstdio>
#include <string>

constexpr size_t MAX_LINE = 255;

// Every occurrence of pattern, searching on after each inserted replacement; the line is
// cut to 255 characters after every insertion.
void replace_all(std::string &line, const std::string &pattern, const std::string &replacement);

// Text lines: ended by LF, one CR before the LF dropped, cut to 255 characters (the rest
// of the line is skipped); a last line without LF is still a line.
bool text_at_end(FILE *file);                       // false on a read error
bool read_text_line(FILE *file, std::string &line); // false on a read error

// Byte lines: ended by CR, LF or CR LF, read byte by byte with one byte of look-ahead that
// is given back by stepping the input back.
enum ByteLineResult {
    BYTE_LINE_READ = 0,
    BYTE_LINE_BROKEN = 3,       // a byte of the line could not be read (also: no terminator)
    BYTE_LINE_NO_NEXT = 4,      // the byte after the terminator could not be read
    BYTE_LINE_NO_STEP_BACK = 5, // the input could not step back one byte
};
int read_byte_line(FILE *file, std::string &line);

bool write_line(FILE *file, const std::string &line);  // the line and CR LF

// The main loop of nlfix and semisplit: their exit status for one replacement per line.
int filter_text_file(int argc, char **argv, const char *pattern, const char *replacement);
