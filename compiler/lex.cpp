// The tokenizer: turns the input buffer's text into tokens one at a time. It skips blanks and
// comments, follows line ends into next_line, recognizes keywords and operators, interns and
// looks up identifiers, and converts integer, floating, character and string constants into
// the constant record. Needs the input buffer and its refills, the string table, the symbol
// tables, the basic types, and the diagnostics.
#include "compiler.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

int t;                  // current token code, stored by the parsers
const char *token;      // current token's text
char number_text[NUMBER_TEXT_SIZE]; // the last number as written, kept for messages
Symbol *tsym;           // identifier's symbol, the constant record or a type name's symbol

enum {
    LOOKAHEAD = 32,         // a token of up to this many bytes needs no refill check
    LITERAL_SIZE = 4097,    // opening quote, characters, NUL
    LITERAL_CHARS = 4094,   // characters a literal keeps
    IDENTIFIER_CHARS = 4097 // characters an identifier keeps
};

// Character classes by byte value.
enum { BLANK = 1, NEWLINE = 2, LETTER = 4, DIGIT = 8, HEX = 16, OTHER = 32 };

struct ClassTable {
    unsigned char of[256];
};

static constexpr ClassTable build_classes() {
    ClassTable m{};
    for (int c = 0; c <= 7; c++) m.of[c] = OTHER;
    m.of[8] = BLANK | OTHER;
    m.of[' '] = m.of['\t'] = m.of['\v'] = m.of['\f'] = BLANK;
    m.of['\n'] = NEWLINE;
    for (int c = 13; c <= 31; c++) m.of[c] = OTHER;
    for (int c = 127; c <= 255; c++) m.of[c] = OTHER;
    m.of['$'] = m.of['@'] = m.of['`'] = OTHER;
    for (int c = 'a'; c <= 'z'; c++) m.of[c] = LETTER;
    for (int c = 'A'; c <= 'Z'; c++) m.of[c] = LETTER;
    m.of['_'] = LETTER;
    for (int c = '0'; c <= '9'; c++) m.of[c] = DIGIT;
    for (int c = 'a'; c <= 'f'; c++) m.of[c] |= HEX;
    for (int c = 'A'; c <= 'F'; c++) m.of[c] |= HEX;
    return m;
}

static constexpr ClassTable classes = build_classes();

static inline int class_of(int c) { return classes.of[c]; }
static inline bool is_alnum(int c) { return classes.of[c] & (LETTER | DIGIT); }
static inline bool is_digit(int c) { return classes.of[c] & DIGIT; }
static inline bool is_printable(int c) { return c >= 0x20 && c <= 0x7e; }

// the type and value of the last constant read
static Symbol constant_record;

// literals are built here; the tokens of a pragma line use their own buffer, because such a
// line can be met while peek_char looks for the continuation of a string
static unsigned char literal[LITERAL_SIZE];
static unsigned char pragma_literal[LITERAL_SIZE];

static unsigned char *literal_space() { return reading_pragma ? pragma_literal : literal; }

// the words ending a comment scan: "*" and the newline
static constexpr bool comment_stop(int c) { return c == '*' || c == '\n'; }

static void skip_comment() {
    for (;;) {
        while (!comment_stop(*cp)) cp++;
        if (*cp == '*') {
            if (cp[1] == '/') {
                cp += 2;
                return;
            }
            if (cp + 1 == limit) {
                fill_buffer();          // the "*" is carried, so a "/" in the next read closes
                if (cp + 1 == limit) cp++;
            } else {
                cp++;
            }
            continue;
        }
        cp++;
        next_line();
        if (cp == limit && *cp == 0) {
            error("unclosed comment\n");
            return;
        }
    }
}

// An identifier that ran into the sentinel: its characters are gathered across refills.
static void gather_identifier(unsigned char *start) {
    unsigned char *space = literal_space();
    int n = 0;
    bool dropped = false;
    for (;;) {
        for (unsigned char *p = start; p < cp; p++) {
            if (n < IDENTIFIER_CHARS) space[n++] = *p;
            else dropped = true;
        }
        if (cp != limit) break;
        fill_buffer();      // nothing is carried: what was read is already gathered
        if (cp == limit) break;
        start = cp;
        while (is_alnum(*cp)) cp++;
    }
    if (dropped) error("identifier is too long\n");
    token = intern_text(reinterpret_cast<char *>(space), n);
}

// identifier = letter { letter | digit }; the word [start, end) has been scanned and hashed
static int identifier(unsigned char *start, unsigned char *end, uint32_t hash) {
    cp = end;
    if (end == limit) {
        gather_identifier(start);
    } else if (end - start > IDENTIFIER_CHARS) {
        error("identifier is too long\n");
        token = intern_text(reinterpret_cast<char *>(start), IDENTIFIER_CHARS);
    } else {
        token = intern_hashed(reinterpret_cast<char *>(start), int(end - start), hash);
    }
    tsym = lookup(token, identifiers);
    return ID;
}

// A word of the length is the keyword when its characters are the keyword's.
static inline bool is_word(const unsigned char *start, int length, const char *keyword, int n) {
    return length == n && memcmp(start, keyword, size_t(n)) == 0;
}

static int type_keyword(int code, Type *ty) {
    tsym = ty->s.sym;
    return code;
}

// The keyword that the word [start, start + length) is, by its first character; 0 for none.
// A word that ran into the sentinel is at least LOOKAHEAD long, longer than every keyword.
static int keyword(const unsigned char *s, int n) {
    switch (s[0]) {
    case 'a':
        if (is_word(s, n, "auto", 4)) return AUTO;
        if (is_word(s, n, "asm", 3)) return ASM;
        break;
    case 'b':
        if (is_word(s, n, "break", 5)) return BREAK;
        break;
    case 'c':
        if (is_word(s, n, "char", 4)) return type_keyword(CHAR, char_type);
        if (is_word(s, n, "case", 4)) return CASE;
        if (is_word(s, n, "const", 5)) return CONST;
        if (is_word(s, n, "continue", 8)) return CONTINUE;
        break;
    case 'd':
        if (is_word(s, n, "do", 2)) return DO;
        if (is_word(s, n, "double", 6)) return type_keyword(DOUBLE, double_type);
        if (is_word(s, n, "default", 7)) return DEFAULT;
        break;
    case 'e':
        if (is_word(s, n, "else", 4)) return ELSE;
        if (is_word(s, n, "enum", 4)) return ENUM;
        if (is_word(s, n, "extern", 6)) return EXTERN;
        break;
    case 'f':
        if (is_word(s, n, "for", 3)) return FOR;
        if (is_word(s, n, "float", 5)) return type_keyword(FLOAT, float_type);
        break;
    case 'g':
        if (is_word(s, n, "goto", 4)) return GOTO;
        break;
    case 'i':
        if (is_word(s, n, "if", 2)) return IF;
        if (is_word(s, n, "int", 3)) return type_keyword(INT, int_type);
        break;
    case 'l':
        if (is_word(s, n, "long", 4)) return type_keyword(LONG, long_type);
        break;
    case 'r':
        if (is_word(s, n, "return", 6)) return RETURN;
        if (is_word(s, n, "register", 8)) return REGISTER;
        break;
    case 's':
        if (n != 5 && n != 6) break;
        if (is_word(s, n, "short", 5)) return type_keyword(SHORT, short_type);
        if (is_word(s, n, "static", 6)) return STATIC;
        if (is_word(s, n, "struct", 6)) return STRUCT;
        if (is_word(s, n, "sizeof", 6)) return SIZEOF;
        if (is_word(s, n, "signed", 6)) return SIGNED;
        if (is_word(s, n, "switch", 6)) return SWITCH;
        break;
    case 't':
        if (is_word(s, n, "typedef", 7)) return TYPEDEF;
        break;
    case 'u':
        if (is_word(s, n, "unsigned", 8)) return UNSIGNED;
        if (is_word(s, n, "union", 5)) return UNION;
        break;
    case 'v':
        if (is_word(s, n, "void", 4)) return type_keyword(VOID, void_type);
        if (is_word(s, n, "volatile", 8)) return VOLATILE;
        break;
    case 'w':
        if (is_word(s, n, "while", 5)) return WHILE;
        break;
    }
    return 0;
}

// A word that begins with a letter: a keyword, an identifier, or an asm statement, which is
// consumed here; 0 then tells next_token to go on scanning after it.
static int word(unsigned char *start) {
    uint32_t hash = string_scatter[*start];
    unsigned char *end = start + 1;
    for (int c; is_alnum(c = *end); end++) hash = hash * 2 + string_scatter[c];
    // no keyword is longer than 8 characters
    int code = end - start <= 8 ? keyword(start, int(end - start)) : 0;
    if (!code) return identifier(start, end, hash);
    cp = end;
    if (code != ASM || reading_asm || reading_pragma) return code;
    asm_statement();
    return 0;
}

// the text from start to cp, for messages
static const char *text_from(const unsigned char *start) {
    return intern_text(reinterpret_cast<const char *>(start), int(cp - start));
}

// Keeps the number's characters for messages: the buffer under token may be refilled by a
// look-ahead before the message is written.
static void keep_number_text(const unsigned char *start) {
    size_t n = size_t(cp - start);
    if (n > NUMBER_TEXT_SIZE - 1) n = NUMBER_TEXT_SIZE - 1;
    memcpy(number_text, start, n);
    number_text[n] = '\0';
}

static void set_constant(Type *ty, ConstValue v) {
    constant_record.type = ty;
    constant_record.u.c.value = v;
    tsym = &constant_record;
}

// floating-constant = digits [ '.' digits ] [ ( 'e' | 'E' ) [ '+' | '-' ] digits ] [ suffix ]
static int floating_constant(unsigned char *start) {
    cp = start;
    bool nonzero = false;
    while (is_digit(*cp)) nonzero |= *cp++ != '0';
    if (*cp == '.') {
        cp++;
        while (is_digit(*cp)) nonzero |= *cp++ != '0';
    }
    if ((*cp | 0x20) == 'e') {
        cp++;
        if (*cp == '+' || *cp == '-') cp++;
        if (!is_digit(*cp)) error("invalid floating constant\n");
        while (is_digit(*cp)) cp++;
    }
    double d = 0.0;
    if (nonzero) {
        // the text stops at the sentinel or at the first byte this scan did not take
        errno = 0;
        d = strtod(reinterpret_cast<const char *>(start), nullptr);
        if (errno == ERANGE) warning("overflow in floating constant `%s'\n", text_from(start));
    }
    ConstValue v{};
    if ((*cp | 0x20) == 'f') {
        cp++;
        if (d > 1e37) warning("overflow in floating constant `%s'\n", text_from(start));
        v.f = d > FLT_MAX ? HUGE_VALF : float(d);
        set_constant(float_type, v);
    } else if ((*cp | 0x20) == 'l') {
        cp++;
        v.d = d;
        set_constant(long_double_type, v);
    } else {
        v.d = d;
        set_constant(double_type, v);
    }
    keep_number_text(start);
    return FCON;
}

// A number's text must lie whole in the buffer, since token points at it. Near the end of the
// valid text, a number that runs into the sentinel is moved with the unread text at a refill.
static unsigned char *keep_number_whole(unsigned char *start) {
    unsigned char *p = start;
    while (is_alnum(*p) || *p == '.' || ((*p == '+' || *p == '-') && (p[-1] | 0x20) == 'e')) p++;
    if (p != limit) return start;
    cp = start;
    fill_buffer();
    return cp;
}

static unsigned hex_value(int c) { return is_digit(c) ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10); }

// integer-constant = ( "0x" hex-digits | '0' octal-digits | digits ) [ suffix ]
static int number(unsigned char *start) {
    if (limit - start < LONG_CARRY) start = keep_number_whole(start);
    token = reinterpret_cast<const char *>(start);
    if (*start == '.') return floating_constant(start);
    cp = start + 1;
    uint64_t value = 0;
    int overflows = 0;
    if (*start == '0' && (*cp | 0x20) == 'x') {
        unsigned char *digits = ++cp;
        for (; class_of(*cp) & (DIGIT | HEX); cp++) {
            if (value & 0xf0000000u) overflows++;
            else value = value * 16 + hex_value(*cp);
        }
        if (cp == digits) error("invalid hexadecimal constant\n");
    } else {
        bool octal = *start == '0', bad_octal = false;
        for (cp = start; is_digit(*cp); cp++) {
            unsigned digit = unsigned(*cp - '0');
            if (octal) {
                bad_octal |= digit > 7;
                if (value & 0xe0000000u) overflows++;
                else value = value * 8 + digit;
            } else if (value * 10 + digit > 4294967295u) {
                overflows++;
            } else {
                value = value * 10 + digit;
            }
        }
        if (*cp == '.' || (*cp | 0x20) == 'e') return floating_constant(start);
        if (bad_octal) error("invalid octal constant\n");
    }
    bool is_unsigned = false;
    if ((*cp | 0x20) == 'u') {
        is_unsigned = true;
        cp++;
    }
    if ((*cp | 0x20) == 'l') {
        cp++;
        if (!is_unsigned && (*cp | 0x20) == 'u') {
            is_unsigned = true;
            cp++;
        }
    }
    if (overflows) {
        warning("overflow in constant `%s'\n", text_from(start));
        value = 2147483647;
    }
    ConstValue v{};
    v.u = unsigned(value);
    set_constant(is_unsigned || value > 2147483647 ? unsigned_type : int_type, v);
    keep_number_text(start);
    return ICON;
}

// An escape sequence, cp just past the backslash; q is the literal's quote.
static int escape(int q) {
    int c = *cp++;
    switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case '"': case '\'': case '?': case '\\': return c;
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        int v = c - '0';
        for (int i = 1; i < 3 && *cp >= '0' && *cp <= '7'; i++) v = v * 8 + (*cp++ - '0');
        if (v > 255) warning("overflow in octal escape sequence\n");
        return v & 0xff;
    }
    case 'x': {
        if (!(class_of(*cp) & (DIGIT | HEX))) {
            int bad = *cp;
            if (is_printable(bad)) error("ill-formed hexadecimal escape sequence `\\x%c'\n", bad);
            else error("ill-formed hexadecimal escape sequence\n");
            // the quote still closes the literal and a newline still ends the line
            if (bad != q && bad != '\n') cp++;
            return 0;
        }
        unsigned v = 0;
        bool overflow = false;
        for (;;) {
            for (; class_of(*cp) & (DIGIT | HEX); cp++) {
                if (v & 0xf0000000u) overflow = true;
                v = v << 4 | hex_value(*cp);
            }
            if (cp != limit) break;
            fill_buffer();      // the digits may go on in the next read
            if (cp == limit) break;
        }
        if (overflow || v > 255) warning("overflow in hexadecimal escape sequence\n");
        return int(v & 0xff);
    }
    default:
        if (is_printable(c)) warning("unrecognized character escape sequence `\\%c'\n", c);
        else warning("unrecognized character escape sequence\n");
        return c;
    }
}

// One quoted piece of a literal, cp just past its opening quote, appended at *n. False when it
// ended without its quote, at a newline or at the end of the input.
static bool literal_piece(int q, unsigned char *space, int *n, bool *dropped, int *nonportable) {
    for (;;) {
        int c = *cp;
        if (c == q) {
            cp++;
            return true;
        }
        if (c == '\n') {
            if (cp == limit) {
                fill_buffer();
                if (cp < limit) continue;
            }
            return false;
        }
        if (c == '\\') {
            if (limit - cp < LOOKAHEAD) fill_buffer();
            if (cp[1] == '\n') {
                cp++;
                return false;
            }
            cp++;
            c = escape(q);
        } else {
            cp++;
            if (class_of(c) & OTHER) ++*nonportable;
        }
        if (*n < LITERAL_CHARS) space[1 + (*n)++] = static_cast<unsigned char>(c);
        else *dropped = true;
    }
}

// string-constant = '"' { character } '"' { '"' { character } '"' }, char-constant likewise
static int literal_constant(int q) {
    unsigned char *space = literal_space();
    const char *what = q == '"' ? "string" : "character";
    int n = 0, nonportable = 0;
    bool dropped = false, reported = false;
    space[0] = static_cast<unsigned char>(q);
    for (;;) {
        bool closed = literal_piece(q, space, &n, &dropped, &nonportable);
        if (dropped && !reported) {
            error("%s literal too long\n", what);
            reported = true;
        }
        if (!closed) error("missing %c\n", q);
        // adjacent strings join here, across line ends; a pragma's tokens stay on its line
        if (q != '"' || reading_pragma || peek_char() != '"') break;
        cp++;
    }
    space[1 + n] = 0;
    if (strict_level > 1) {
        if (q == '"' && n + 1 > 509) warning("more than 509 characters in a string literal\n");
        if (nonportable) warning("%s literal contains non-portable characters\n", what);
    }
    token = reinterpret_cast<const char *>(space);
    ConstValue v{};
    if (q == '"') {
        v.p = space + 1;
        set_constant(array_of(char_type, n + 1, 0), v);
        return SCON;
    }
    v.i = static_cast<signed char>(space[1]);
    set_constant(int_type, v);
    if (n > 1) warning("excess characters in multibyte character literal ignored\n");
    if (n == 0) error("missing '\n");
    return ICON;
}

// L'c' is the character as an unsigned char
static int wide_character_constant() {
    literal_constant('\'');
    ConstValue v{};
    v.i = static_cast<unsigned char>(token[1]);
    set_constant(unsigned_char_type, v);
    return ICON;
}

static void illegal_character(int c) {
    if (is_printable(c)) error("illegal character `%c'\n", c);
    else error("illegal character `\\0%o'\n", c);
}

// The line end, a comment, or a byte that begins no token; false when a pragma line ends.
static bool skip_other(unsigned char *start, int c) {
    if (c == '\n' || c == '\r') {
        if (reading_pragma) {
            cp = start;     // the pragma line ends here; its newline is left to it
            return false;
        }
        next_line();
    } else if (c == '/') {
        skip_comment();
    } else if (!(class_of(c) & BLANK)) {
        illegal_character(c);
    }
    return true;
}

// a two-character operator at p
static inline int pair(unsigned char *p, int code) {
    cp = p + 2;
    return code;
}

// One step of the scan: a token's code, or 0 after a line end, a comment, an illegal byte or an
// asm statement. It holds no loop, so its calls of the token readers are jumps and the common
// path keeps no registers.
[[gnu::noinline]] static int scan_step() {
    unsigned char *p = cp;
    if (*p == 0) return EOI;
    while (class_of(*p) & BLANK) p++;
    cp = p;
    if (limit - p < LOOKAHEAD) {
        fill_buffer();
        p = cp;
    }
    current_pos.file = file;
    current_pos.x = uint16_t(p - line_start);
    current_pos.y = uint16_t(lineno);
    int c = *p;
    cp = p + 1;
    switch (c) {
    case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g': case 'h': case 'i':
    case 'j': case 'k': case 'l': case 'm': case 'n': case 'o': case 'p': case 'q': case 'r':
    case 's': case 't': case 'u': case 'v': case 'w': case 'x': case 'y': case 'z':
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G': case 'H': case 'I':
    case 'J': case 'K': case 'M': case 'N': case 'O': case 'P': case 'Q': case 'R': case 'S':
    case 'T': case 'U': case 'V': case 'W': case 'X': case 'Y': case 'Z': case '_':
        return word(p);
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
        return number(p);
    case '.':
        if (p[1] == '.' && p[2] == '.') {
            cp = p + 3;
            return ELLIPSIS;
        }
        if (is_digit(p[1])) return number(p);
        return '.';
    case 'L':
        if (p[1] == '\'') {
            cp = p + 2;
            return wide_character_constant();
        }
        if (p[1] == '"') {
            cp = p + 2;
            return literal_constant('"');
        }
        return word(p);
    case '"': case '\'':
        return literal_constant(c);
    case '<':
        if (p[1] == '=') return pair(p, LEQ);
        if (p[1] == '<') return pair(p, LSHIFT);
        return '<';
    case '>':
        if (p[1] == '=') return pair(p, GEQ);
        if (p[1] == '>') return pair(p, RSHIFT);
        return '>';
    case '=':
        if (p[1] == '=') return pair(p, EQL);
        return '=';
    case '!':
        if (p[1] == '=') return pair(p, NEQ);
        return '!';
    case '|':
        if (p[1] == '|') return pair(p, OROR);
        return '|';
    case '&':
        if (p[1] == '&') return pair(p, ANDAND);
        return '&';
    case '+':
        if (p[1] == '+') return pair(p, INCR);
        return '+';
    case '-':
        if (p[1] == '>') return pair(p, DEREF);
        if (p[1] == '-') return pair(p, DECR);
        return '-';
    case '/':
        if (p[1] != '*') return '/';
        cp = p + 2;
        skip_other(p, c);
        return 0;
    case '%': case '(': case ')': case '*': case ',': case ':': case ';':
    case '?': case '[': case ']': case '^': case '{': case '}': case '~':
        return c;
    default:
        return skip_other(p, c) ? 0 : EOI;
    }
}

int next_token() {
    int code;
    do code = scan_step(); while (code == 0);
    return code;
}

int peek_char() {
    while (*cp != 0) {
        while (class_of(*cp) & BLANK) cp++;
        if (*cp != '\n') return *cp;
        cp++;
        next_line();
    }
    return EOI;
}
