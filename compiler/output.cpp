// The formatter: its own conversions (%c %d %k %o %s %t %w %x) and three streams: the
// output file (1), the error stream (2) and a string stream (0) for format_string. It also
// owns the token vocabulary, the names and kinds that "%k", diagnostics and parsers share.
#include "compiler.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <unistd.h>

// The token vocabulary: code, name for "%k", kind for grouping in parsing and recovery.
// Kinds: 3 type specifiers and qualifiers, 32 expression starters, 77 statement starters,
// 81 storage classes; other tokens are their own kind, "asm" has kind 0.
struct TokenRow {
    int code;
    const char *name;
    unsigned char kind;
};

static constexpr TokenRow token_rows[] = {
    {1, "float", 3}, {2, "double", 3}, {3, "char", 3}, {4, "short", 3}, {5, "int", 3},
    {6, "unsigned", 3}, {8, "void", 3}, {9, "struct", 3}, {10, "union", 3}, {13, "enum", 3},
    {14, "long", 3}, {15, "const", 3}, {16, "volatile", 3},
    {32, "identifier", 32}, {33, "!", 32}, {34, "floating constant", 32}, {35, "integer constant", 32},
    {36, "string constant", 32}, {37, "%", 37}, {38, "&", 32}, {39, "++", 32}, {40, "(", 32},
    {41, ")", 41}, {42, "*", 32}, {43, "+", 32}, {44, ",", 44}, {45, "-", 32}, {46, ".", 46},
    {47, "/", 47}, {48, "--", 32}, {49, "->", 49}, {50, "&&", 50}, {51, "||", 51}, {52, "<=", 52},
    {53, "==", 53}, {54, "!=", 54}, {55, ">=", 55}, {56, ">>", 56}, {57, "<<", 57}, {58, ":", 58},
    {59, ";", 77}, {60, "<", 60}, {61, "=", 61}, {62, ">", 62}, {63, "?", 63}, {64, "...", 64},
    {65, "sizeof", 32}, {66, "asm", 0}, {67, "auto", 81}, {68, "break", 77}, {69, "case", 77},
    {70, "continue", 77}, {71, "default", 77}, {72, "do", 77}, {73, "else", 77}, {74, "extern", 81},
    {75, "for", 77}, {76, "goto", 77}, {77, "if", 77}, {78, "register", 81}, {79, "return", 77},
    {80, "signed", 3}, {81, "static", 81}, {82, "switch", 77}, {83, "typedef", 81}, {84, "while", 77},
    {91, "[", 91}, {93, "]", 93}, {94, "^", 94}, {123, "{", 77}, {124, "|", 124}, {125, "}", 125},
    {126, "~", 32}, {127, "end of input", 127},
};

struct TokenTables {
    const char *names[128];
    unsigned char kinds[128];
};

static constexpr TokenTables build_token_tables() {
    TokenTables tables{};
    for (const TokenRow &row : token_rows) {
        tables.names[row.code] = row.name;
        tables.kinds[row.code] = row.kind;
    }
    return tables;
}

static constexpr TokenTables token_tables = build_token_tables();

struct Stream {
    int fd;                 // descriptor written by a flush
    char *saved;            // where writing resumes when the stream becomes current again
    char *start;            // first byte of the buffer
    char *limit;            // past this point the stream is flushed
    char *end;              // end of the buffer
};

// The output file's buffer has room past its stream's end for a line put together in place
// at the write position (begin_pieces).
static char output_buffer[4096 + PIECES_ROOM];
static char error_buffer[512];

static Stream streams[3] = {
    {-1, nullptr, nullptr, nullptr, nullptr},
    {1, output_buffer, output_buffer, output_buffer + 4096 - 80, output_buffer + 4096},
    {2, error_buffer, error_buffer, error_buffer + 512 - 80, error_buffer + 512},
};

// the stream being written and the write position in its buffer
static int current = 1;
static char *position = output_buffer;

// the current stream's last usable byte (one stays free) and its flush point, kept beside
// the position so that the byte loops test one pointer
static char *guard = output_buffer + 4096 - 1;
static char *flush_point = output_buffer + 4096 - 80;

// Makes a stream current, continuing at its saved position.
static void switch_to(int index) {
    current = index;
    position = streams[index].saved;
    guard = streams[index].end - 1;
    flush_point = streams[index].limit;
}

const char *token_name(int code) { return token_tables.names[code & 127]; }
int token_kind(int code) { return token_tables.kinds[code & 127]; }

static void write_all(int fd, const char *p, size_t n) {
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return;     // write errors of the output are not reported
        p += k;
        n -= size_t(k);
    }
}

void flush_output() {
    if (current == 0) {
        switch_to(1);
        internal_error("..\\..\\c\\output", "assertion failure at line %d\n", 41);
    }
    Stream &s = streams[current];
    write_all(s.fd, s.start, size_t(position - s.start));
    position = s.start;
}

// Makes room in a full buffer by writing it out; the string stream cannot grow, so its
// 511-character limit is reported before anything passes its end.
[[gnu::noinline]] static void make_room() {
    if (current == 0) {
        switch_to(1);
        internal_error("..\\..\\c\\output", "assertion failure at line %d\n", 41);
    }
    flush_output();
}

// One byte into the current stream; the last byte of a buffer stays free.
static inline void put_byte(char c) {
    if (position >= guard) make_room();
    *position++ = c;
}

// The pieces written are short (names, operands, punctuation): a byte loop with one test.
// The loop keeps the position in a local: the stores through it could reach any global.
static inline void write_piece(const char *s) {
    if (!s) return;
    char *p = position, *last = guard;
    for (char c; (c = *s) != '\0'; s++) {
        if (p >= last) {
            position = p;
            make_room();
            p = position;
            last = guard;
        }
        *p++ = c;
    }
    position = p;
    if (p > flush_point) flush_output();
}

void write_string(const char *s) { write_piece(s); }

// Text put together by a caller, written as the formatter would write the same pieces: the
// stream is flushed only where the formatter looks, at the offsets in ends (the end of each
// piece it writes like a "%s" and of each line), and before a byte that would fill the buffer.
// Text that ends before the flush point and the last free byte reaches none of those, so it
// is copied at once.
static void write_pieces(const char *text, int length, const uint16_t *ends, int count) {
    if (length <= flush_point - position && length < guard - position) {
        memcpy(position, text, size_t(length));
        position += length;
        return;
    }
    int k = 0;
    for (int i = 0; i <= length; i++) {
        for (; k < count && ends[k] == i; k++) {
            if (position > flush_point) flush_output();
        }
        if (i < length) put_byte(text[i]);
    }
}

// where the text being put together starts: the write position of the output file, or for
// another stream a scratch buffer
static char *pieces_start;
static char pieces_scratch[PIECES_ROOM];

char *begin_pieces() {
    pieces_start = current == 1 ? position : pieces_scratch;
    return pieces_start;
}

// Text that may be flushed is copied out first: writing it can flush the buffer it is in.
[[gnu::noinline]] static void write_pieces_copy(char *end, char *const *ends, int count) {
    char text[PIECES_ROOM];
    uint16_t offsets[PIECES_ENDS];
    int length = int(end - pieces_start);
    memcpy(text, pieces_start, size_t(length));
    for (int k = 0; k < count; k++) offsets[k] = uint16_t(ends[k] - pieces_start);
    write_pieces(text, length, offsets, count);
}

// Text put together in place and ending before the flush point stays where it is.
void end_pieces(char *end, char *const *ends, int count) {
    if (pieces_start == position && end <= flush_point && end < guard) position = end;
    else write_pieces_copy(end, ends, count);
}

static void write_unsigned(unsigned long long v, unsigned base, bool negative) {
    char buf[32], *p = buf + sizeof buf;
    *--p = '\0';
    do *--p = "0123456789abcdef"[v % base]; while (v /= base);
    if (negative) *--p = '-';
    write_string(p);
}

static void write_position(const SourcePos *pos) {
    if (pos->file && *pos->file) {
        write_string(pos->file);
        write_string(":");
    }
    write_unsigned(pos->y, 10, false);
}

static void write_token_name(int code) {
    const char *name = token_name(code);
    if (!name) internal_error("..\\..\\c\\output", "assertion failure at line %d\n", 145);
    write_string(name);
}

static void format_into(const char *fmt, va_list ap) {
    for (; *fmt; fmt++) {
        if (*fmt != '%') {
            // plain characters up to a conversion, a line end or the end of the buffer
            char *p = position, *last = guard;
            while (p < last && *fmt && *fmt != '%' && *fmt != '\n') *p++ = *fmt++;
            position = p;
            if (*fmt == '\n') {
                put_byte('\n');
                if (position > flush_point) flush_output();
            } else if (*fmt && *fmt != '%') {
                put_byte(*fmt);
            } else {
                fmt--;
            }
            continue;
        }
        char conversion = *++fmt;
        if (!conversion) break;
        switch (conversion) {
        case 'c': put_byte(char(va_arg(ap, int))); break;
        case 'd': {
            int n = va_arg(ap, int);
            write_unsigned(n < 0 ? 0ull - (unsigned long long)(long long)n : (unsigned long long)n, 10, n < 0);
            break;
        }
        case 'k': write_token_name(va_arg(ap, int)); break;
        case 'o': write_unsigned(va_arg(ap, unsigned), 8, false); break;
        case 's': write_piece(va_arg(ap, const char *)); break;
        case 't': {
            Type *ty = va_arg(ap, Type *);
            print_type(ty ? ty : void_type);
            break;
        }
        case 'w': write_position(va_arg(ap, const SourcePos *)); break;
        case 'x': write_unsigned(va_arg(ap, unsigned), 16, false); break;
        default: put_byte(conversion); break;
        }
    }
}

void vprint_output(const char *fmt, va_list ap) { format_into(fmt, ap); }

void print_output(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    format_into(fmt, ap);
    va_end(ap);
}

// Formats into the error stream with the given descriptor and writes it out at once; the
// stream that was current before continues where it stood.
void vprint_to(int fd, const char *fmt, va_list ap) {
    if (fd == 1) {
        format_into(fmt, ap);
        return;
    }
    int was = current;
    streams[was].saved = position;
    streams[2].fd = fd;
    switch_to(2);
    format_into(fmt, ap);
    flush_output();
    streams[2].saved = position;
    switch_to(was);
}

void print_to(int fd, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprint_to(fd, fmt, ap);
    va_end(ap);
}

const char *format_string(const char *fmt, ...) {
    char buffer[512];
    int was = current;
    streams[was].saved = position;
    Stream saved_string = streams[0];
    streams[0] = {-1, buffer, buffer, buffer + 512, buffer + 512};
    switch_to(0);
    va_list ap;
    va_start(ap, fmt);
    format_into(fmt, ap);
    va_end(ap);
    *position = '\0';
    int length = int(position - buffer);
    streams[0] = saved_string;
    switch_to(was);
    return intern_text(buffer, length);
}

// Makes the output file's stream current again, whatever was being formatted; used before
// an internal error writes its report.
void reset_output_stream() {
    if (current != 1) switch_to(1);
}
