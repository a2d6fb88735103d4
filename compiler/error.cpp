// Diagnostics: errors, warnings and internal errors on the error stream, each prefixed with
// the position of the current token; the error count and its limit; and the parsers'
// syntax-error primitives expect, skip_until and expect_or_skip.
#include "compiler.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

SourcePos current_pos;      // position of the current token; all zero before the first
int error_count;            // errors counted so far
int error_limit = 20;       // the count at which compilation stops
int warnings_off;           // warnings are not written

// The primary file's name first when the current token lies in another file.
static void write_prefix() {
    if (first_file && *first_file && first_file != file) print_to(2, "%s: ", first_file);
    print_to(2, "%w: ", &current_pos);
}

static void count_error() {
    if (++error_count >= error_limit) {
        error_count = -1;
        error("too many errors\n");
        exit(1);
    }
}

void error(const char *fmt, ...) {
    write_prefix();
    va_list ap;
    va_start(ap, fmt);
    vprint_to(2, fmt, ap);
    va_end(ap);
    count_error();
}

void warning(const char *fmt, ...) {
    if (warnings_off) return;
    error_count--;
    error("warning: ");
    va_list ap;
    va_start(ap, fmt);
    vprint_to(2, fmt, ap);
    va_end(ap);
}

void internal_error(const char *source, const char *fmt, int line) {
    reset_output_stream();
    print_output("\n");
    flush_output();
    error_count--;      // the report is written whole even at the error limit
    error("compiler error in %s--", source);
    print_to(2, fmt, line);
    exit(1);
}

int expect(int token_code) {
    if (t == token_code) {
        t = next_token();
        return t;
    }
    error_count--;
    error("syntax error; found");
    print_token();
    print_to(2, " expecting `%k'\n", token_code);
    error_count++;
    return 0;
}

// A string constant as a message shows it: at most 20 characters from its opening quote,
// unprintable ones in octal, then " ..." or the closing quote.
static void print_string_token(const char *text, int length) {
    print_to(2, " ");
    int shown = length < 20 ? length : 20;
    for (int i = 0; i < shown; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c <= 0x7e) print_to(2, "%c", c);
        else print_to(2, "\\%o", c);
    }
    if (length > 20) print_to(2, " ...");
    else print_to(2, "%c", text[0]);
}

void print_token() {
    if (t == ID) {
        print_to(2, " `%s'", token);
    } else if (t == ICON && token && token[0] == '\'') {
        print_string_token(token, int(strlen(token)));
    } else if (t == ICON || t == FCON) {
        print_to(2, " `%s'", number_text);
    } else if (t == SCON) {
        // the literal's length comes from its type: the text may hold NUL bytes
        int length = tsym && tsym->type ? tsym->type->size : int(strlen(token + 1)) + 1;
        print_string_token(token, length);
    } else if (t == INCR) {
        print_to(2, " \"%k\"", t);
    } else {
        print_to(2, " `%k'", t);
    }
}

static bool in_stop_set(int kind, const char *stop_set) {
    for (const char *s = stop_set; *s; s++)
        if (static_cast<unsigned char>(*s) == kind) return true;
    return false;
}

void skip_until(int token_code, const char *stop_set) {
    int n = 0;
    while (t != EOI) {
        if (t == token_code || in_stop_set(token_kind(t), stop_set)) break;
        n++;
        if (n == 1) {
            error_count--;
            error("skipping");
        }
        if (n <= 8) print_token();
        else if (n == 9) print_to(2, " ...\n");
        t = next_token();
    }
    if (n > 8) {
        error_count--;
        error("up to");
        print_token();
    }
    if (n > 0) print_to(2, "\n");
}

void expect_or_skip(int token_code, const char *stop_set) {
    if (t == token_code) {
        t = next_token();
        return;
    }
    expect(token_code);
    skip_until(token_code, stop_set);
    if (t == token_code) t = next_token();
}
