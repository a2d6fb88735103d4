// asmfix: copies the macro expander's output to assembler input, reading it byte by byte
// and rewriting every line with the fixed replacements below, in their order.
#include "filters.h"

struct Replacement {
    const char *pattern;
    const char *replacement;
};

// "\tBYTE" comes before "_" is rewritten; the texts put in hold none of the later patterns.
static const Replacement replacements[] = {
    {"#", "# "}, {"\xFF", " "}, {"\tBYTE", ".BYTE"}, {"_", "yx"}, {"STRING", ".text"},
};

// Exit statuses: 1 input cannot be opened, 2 output cannot be created, 3 to 5 from the
// line reader, 6 writing a line fails, 7 closing the output fails, 8 closing the input fails.
int main(int argc, char **argv) {
    FILE *in = fopen(argc > 1 ? argv[1] : "", "rb");
    if (!in) return 1;
    FILE *out = fopen(argc > 2 ? argv[2] : "", "wb");
    if (!out) return 2;
    std::string line;
    while (!text_at_end(in)) {
        int status = read_byte_line(in, line);
        if (status != BYTE_LINE_READ) return status;
        for (const Replacement &r : replacements) replace_all(line, r.pattern, r.replacement);
        if (!write_line(out, line)) return 6;
    }
    if (fclose(out) != 0) return 7;
    if (fclose(in) != 0) return 8;
    return 0;
}
