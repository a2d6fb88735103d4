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
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
enum { BLANK = 1, NEWLINE = 2, LETTER = 4, DIGIT = 8, HEX = 16, OTHER = 32, QUOTE = 64 };

struct ClassTable {
    unsigned char of[256];
};

static constexpr ClassTable build_classes() {
    ClassTable m{};
    for (int c = 0; c <= 7; c++) m.of[c] = OTHER;
    m.of[8] = BLANK | OTHER;
    m.of[int(' ')] = m.of[int('\t')] = m.of[int('\v')] = m.of[int('\f')] = BLANK;
    m.of[int('\n')] = NEWLINE;
    for (int c = 13; c <= 31; c++) m.of[c] = OTHER;
    for (int c = 127; c <= 255; c++) m.of[c] = OTHER;
    m.of[int('$')] = m.of[int('@')] = m.of[int('`')] = OTHER;
    for (int c = 'a'; c <= 'z'; c++) m.of[c] = LETTER;
    for (int c = 'A'; c <= 'Z'; c++) m.of[c] = LETTER;
    m.of[int('_')] = LETTER;
    for (int c = '0'; c <= '9'; c++) m.of[c] = DIGIT;
    for (int c = 'a'; c <= 'f'; c++) m.of[c] |= HEX;
    for (int c = 'A'; c <= 'F'; c++) m.of[c] |= HEX;
    m.of[int('"')] = m.of[int('\'')] = m.of[int('\\')] = QUOTE;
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

// The first "*" or newline from p; the sentinel newline stops the search, and the buffer has
// room past it for a load of sixteen bytes.
static unsigned char *comment_stop_from(unsigned char *p) {
#ifdef __SSE2__
    for (;; p += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('*')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        if (unsigned stops = unsigned(_mm_movemask_epi8(stop))) return p + __builtin_ctz(stops);
    }
#else
    while (*p != '*' && *p != '\n') p++;
    return p;
#endif
}

static void skip_comment() {
    for (;;) {
        cp = comment_stop_from(cp);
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

// An identifier that runs into the sentinel or is too long.
[[gnu::noinline]] static int unusual_identifier(unsigned char *start, int n) {
    if (cp == limit) {
        gather_identifier(start);
    } else {
        error("identifier is too long\n");
        token = intern_text(reinterpret_cast<char *>(start), IDENTIFIER_CHARS);
    }
    tsym = lookup(token, identifiers);
    return ID;
}

// identifier = letter { letter | digit }; the n bytes at start have been scanned and hashed
static int identifier(unsigned char *start, int n, uint32_t hash) {
    cp = start + n;
    if (cp == limit || n > IDENTIFIER_CHARS) return unusual_identifier(start, n);
    token = intern_word(start, n, hash);
    tsym = lookup(token, identifiers);
    return ID;
}

// The keywords, found by a perfect hash of the word's first eight bytes read as one number
// (zero past its end): a word that is no keyword lands on a slot whose text differs.
struct Keyword {
    uint64_t text;      // the keyword's bytes, zero-padded; 0 for an empty slot
    int code;
    Type **type;        // the basic type of a type keyword
};

struct KeywordTable {
    Keyword slot[64];
};

constexpr uint64_t KEYWORD_MULTIPLIER = 0x6495219df1f9ec3bull;

static constexpr int keyword_slot(uint64_t text) { return int((text * KEYWORD_MULTIPLIER) >> 58); }

static constexpr uint64_t keyword_text(const char *k) {
    uint64_t text = 0;
    for (int i = 0; k[i]; i++) text |= uint64_t(static_cast<unsigned char>(k[i])) << (8 * i);
    return text;
}

static constexpr KeywordTable build_keywords() {
    struct Entry {
        const char *name;
        int code;
        Type **type;
    };
    const Entry entries[] = {
        {"auto", AUTO, nullptr}, {"asm", ASM, nullptr}, {"break", BREAK, nullptr},
        {"char", CHAR, &char_type}, {"case", CASE, nullptr}, {"const", CONST, nullptr},
        {"continue", CONTINUE, nullptr}, {"do", DO, nullptr}, {"double", DOUBLE, &double_type},
        {"default", DEFAULT, nullptr}, {"else", ELSE, nullptr}, {"enum", ENUM, nullptr},
        {"extern", EXTERN, nullptr}, {"for", FOR, nullptr}, {"float", FLOAT, &float_type},
        {"goto", GOTO, nullptr}, {"if", IF, nullptr}, {"int", INT, &int_type},
        {"long", LONG, &long_type}, {"return", RETURN, nullptr}, {"register", REGISTER, nullptr},
        {"short", SHORT, &short_type}, {"static", STATIC, nullptr}, {"struct", STRUCT, nullptr},
        {"sizeof", SIZEOF, nullptr}, {"signed", SIGNED, nullptr}, {"switch", SWITCH, nullptr},
        {"typedef", TYPEDEF, nullptr}, {"unsigned", UNSIGNED, nullptr}, {"union", UNION, nullptr},
        {"void", VOID, &void_type}, {"volatile", VOLATILE, nullptr}, {"while", WHILE, nullptr},
    };
    KeywordTable table{};
    for (const Entry &e : entries) {
        Keyword &k = table.slot[keyword_slot(keyword_text(e.name))];
        if (k.text) throw "two keywords share a slot";     // stops the build
        k = {keyword_text(e.name), e.code, e.type};
    }
    return table;
}

static constexpr KeywordTable keywords = build_keywords();

#ifdef __SSE2__
// One bit for each of the sixteen bytes that is a letter, a digit or '_'.
static inline unsigned name_bits(__m128i v) {
    // a byte is in [lo, lo + k) when adding 128 - lo takes it to below -128 + k, signed
    __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));     // upper case to lower
    __m128i letter = _mm_cmpgt_epi8(_mm_set1_epi8(char(-128 + 26)), _mm_add_epi8(folded, _mm_set1_epi8(char(128 - 'a'))));
    __m128i digit = _mm_cmpgt_epi8(_mm_set1_epi8(char(-128 + 10)), _mm_add_epi8(v, _mm_set1_epi8(char(128 - '0'))));
    __m128i name = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    return unsigned(_mm_movemask_epi8(name));
}

// masks keeping the first n of sixteen bytes
struct PrefixMasks {
    alignas(16) unsigned char of[17][16];
};

static constexpr PrefixMasks build_prefix_masks() {
    PrefixMasks m{};
    for (int n = 0; n <= 16; n++)
        for (int i = 0; i < n; i++) m.of[n][i] = 0xff;
    return m;
}

static constexpr PrefixMasks prefix_masks = build_prefix_masks();
#endif

// The end of the letters and digits from p. The input buffer has room past its sentinel, so
// the text is examined sixteen bytes at a time; the sentinel newline stops every word.
static inline unsigned char *word_end(unsigned char *p) {
#ifdef __SSE2__
    for (;; p += 16) {
        unsigned others = ~name_bits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))) & 0xffffu;
        if (others) return p + __builtin_ctz(others);
    }
#else
    while (is_alnum(*p)) p++;
    return p;
#endif
}

// A word of sixteen bytes or more is never a keyword.
[[gnu::noinline]] static int long_word(unsigned char *start) {
    int n = int(word_end(start + 16) - start);
    return identifier(start, n, padded_hash(start, n));
}

// A word that begins with a letter: a keyword, an identifier, or an asm statement, which is
// consumed here; 0 then tells next_token to go on scanning after it. Most words are shorter
// than sixteen bytes: one load gives their end, their text as two numbers and so their hash.
static int word(unsigned char *start) {
    uint64_t low, high;
    int n;
#ifdef __SSE2__
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(start));
    unsigned others = ~name_bits(v) & 0xffffu;
    if (!others) return long_word(start);
    n = __builtin_ctz(others);
    __m128i kept = _mm_and_si128(v, _mm_load_si128(reinterpret_cast<const __m128i *>(prefix_masks.of[n])));
    low = uint64_t(_mm_cvtsi128_si64(kept));
    high = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(kept, kept)));
#else
    n = int(word_end(start + 1) - start);
    if (n >= 16) return long_word(start);
    low = load_group(start) & (n >= 8 ? ~0ull : ~0ull >> (8 * (8 - n)));
    high = n > 8 ? load_group(start + 8) & (~0ull >> (8 * (16 - n))) : 0;
#endif
    if (n <= 8) {
        const Keyword &k = keywords.slot[keyword_slot(low)];
        if (k.text == low) {
            cp = start + n;
            if (k.type) tsym = (*k.type)->s.sym;
            if (k.code != ASM || reading_asm || reading_pragma) return k.code;
            asm_statement();
            return 0;
        }
    }
    uint64_t h = hash_group(uint64_t(n), low);
    if (n > 8) h = hash_group(h, high);
    return identifier(start, n, hash_end(h));
}

// the text from start to cp, for messages
static const char *text_from(const unsigned char *start) {
    return intern_text(reinterpret_cast<const char *>(start), int(cp - start));
}

// Keeps the number's characters for messages: the buffer under token may be refilled by a
// look-ahead before the message is written.
static void keep_number_text(const unsigned char *start) {
    size_t n = size_t(cp - start);
    if (n < 16) {
        memcpy(number_text, start, 16);     // the buffer has room for the bytes past the number
    } else {
        if (n > NUMBER_TEXT_SIZE - 1) n = NUMBER_TEXT_SIZE - 1;
        memcpy(number_text, start, n);
    }
    number_text[n] = '\0';
}

static void set_constant(Type *ty, ConstValue v) {
    constant_record.type = ty;
    constant_record.u.c.value = v;
    tsym = &constant_record;
}

// The value of a decimal text of at most 15 significant digits scaled by a power of ten up to
// 22 either way: both numbers are exact doubles, so one correctly rounded multiplication or
// division gives what strtod gives. False for every other text, which strtod converts.
static bool exact_decimal(const unsigned char *s, const unsigned char *end, double *d) {
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t m = 0;
    int digits = 0, scale = 0;
    bool fraction = false;
    for (; s < end && (is_digit(*s) || (*s == '.' && !fraction)); s++) {
        if (*s == '.') {
            fraction = true;
            continue;
        }
        if (m == 0 && *s == '0') {
            if (fraction) scale--;
            continue;
        }
        if (++digits > 15) return false;
        m = m * 10 + unsigned(*s - '0');
        if (fraction) scale--;
    }
    if (s < end) {      // the exponent: 'e' or 'E', a sign, and at least one digit
        bool negative = *++s == '-';
        if (*s == '+' || *s == '-') s++;
        if (s == end) return false;
        int e = 0;
        for (; s < end; s++)
            if (e < 1000) e = e * 10 + (*s - '0');
        scale += negative ? -e : e;
    }
    if (scale < -22 || scale > 22) return false;
    *d = scale < 0 ? double(m) / powers[-scale] : double(m) * powers[scale];
    return true;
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
        if (!exact_decimal(start, cp, &d)) {
            errno = 0;
            d = strtod(reinterpret_cast<const char *>(start), nullptr);
            if (errno == ERANGE) warning("overflow in floating constant `%s'\n", text_from(start));
        }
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
    // the common case: a decimal int of up to nine digits with nothing after it, or a lone 0
    unsigned char *end = start;
    unsigned small = 0;
    if (*start != '0')
        while (is_digit(*end) && end - start < 9) small = small * 10 + unsigned(*end++ - '0');
    else end++;
    if (!is_alnum(*end) && *end != '.') {
        cp = end;
        ConstValue v{};
        v.u = small;
        set_constant(int_type, v);
        keep_number_text(start);
        return ICON;
    }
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
        bool bad_octal = false;
        cp = start;
        if (*start == '0') {
            for (; is_digit(*cp); cp++) {
                unsigned digit = unsigned(*cp - '0');
                bad_octal |= digit > 7;
                if (value & 0xe0000000u) overflows++;
                else value = value * 8 + digit;
            }
        } else {
            // the decimal digits go on from those the common case has taken
            value = small;
            for (cp = end; is_digit(*cp); cp++) {
                uint64_t next = value * 10 + unsigned(*cp - '0');
                if (next > 4294967295u) overflows++;
                else value = next;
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
        // a run of characters that are neither quotes, escapes, line ends nor non-portable is
        // copied at once
        unsigned char *run = cp;
        while (!(class_of(*run) & (QUOTE | NEWLINE | OTHER))) run++;
        if (run != cp) {
            int room = LITERAL_CHARS - *n, length = int(run - cp);
            if (length > room) {
                length = room;
                *dropped = true;
            }
            memcpy(space + 1 + *n, cp, size_t(length));
            *n += length;
            cp = run;
        }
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

// What a byte that begins a token starts, so that the scan needs one jump to reach its reader.
enum Start : unsigned char {
    START_OTHER,        // a blank or a byte that begins no token
    START_LINE,         // a newline or carriage return
    START_SINGLE,       // a token of this one character
    START_WORD, START_L, START_DIGIT, START_DOT, START_QUOTE,
    START_LESS, START_GREATER, START_EQUAL, START_BANG, START_BAR, START_AMP, START_PLUS,
    START_MINUS, START_SLASH
};

struct StartTable {
    unsigned char of[256];
};

static constexpr StartTable build_starts() {
    StartTable m{};
    for (int c = 0; c < 256; c++)
        if (classes.of[c] & LETTER) m.of[c] = START_WORD;
        else if (classes.of[c] & DIGIT) m.of[c] = START_DIGIT;
    for (const char *p = "%()*,:;?[]^{}~"; *p; p++) m.of[static_cast<unsigned char>(*p)] = START_SINGLE;
    m.of[int('\n')] = m.of[int('\r')] = START_LINE;
    m.of[int('L')] = START_L;
    m.of[int('.')] = START_DOT;
    m.of[int('"')] = m.of[int('\'')] = START_QUOTE;
    m.of[int('<')] = START_LESS;
    m.of[int('>')] = START_GREATER;
    m.of[int('=')] = START_EQUAL;
    m.of[int('!')] = START_BANG;
    m.of[int('|')] = START_BAR;
    m.of[int('&')] = START_AMP;
    m.of[int('+')] = START_PLUS;
    m.of[int('-')] = START_MINUS;
    m.of[int('/')] = START_SLASH;
    return m;
}

static constexpr StartTable starts = build_starts();

// One step of the scan: a token's code, or 0 after a line end, a comment, an illegal byte or an
// asm statement. It holds no loop, so its calls of the token readers are jumps and the common
// path keeps no registers.
[[gnu::noinline]] static int scan_step() {
    unsigned char *p = cp;
    if (*p == 0) return EOI;
    while (class_of(*p) & BLANK) p++;
    if (limit - p < LOOKAHEAD) {
        cp = p;
        fill_buffer();
        p = cp;
    }
    current_pos.file = file;
    current_pos.x = uint16_t(p - line_start);
    current_pos.y = uint16_t(lineno);
    int c = *p;
    cp = p + 1;
    switch (starts.of[c]) {
    case START_WORD:
        return word(p);
    case START_SINGLE:
        return c;
    case START_LINE:
        if (reading_pragma) {
            cp = p;     // the pragma line ends here; its newline is left to it
            return EOI;
        }
        next_line();
        return 0;
    case START_DIGIT:
        return number(p);
    case START_DOT:
        if (p[1] == '.' && p[2] == '.') {
            cp = p + 3;
            return ELLIPSIS;
        }
        if (is_digit(p[1])) return number(p);
        return '.';
    case START_L:
        if (p[1] == '\'') {
            cp = p + 2;
            return wide_character_constant();
        }
        if (p[1] == '"') {
            cp = p + 2;
            return literal_constant('"');
        }
        return word(p);         // "L" begins no keyword
    case START_QUOTE:
        return literal_constant(c);
    case START_LESS:
        if (p[1] == '=') return pair(p, LEQ);
        if (p[1] == '<') return pair(p, LSHIFT);
        return '<';
    case START_GREATER:
        if (p[1] == '=') return pair(p, GEQ);
        if (p[1] == '>') return pair(p, RSHIFT);
        return '>';
    case START_EQUAL:
        if (p[1] == '=') return pair(p, EQL);
        return '=';
    case START_BANG:
        if (p[1] == '=') return pair(p, NEQ);
        return '!';
    case START_BAR:
        if (p[1] == '|') return pair(p, OROR);
        return '|';
    case START_AMP:
        if (p[1] == '&') return pair(p, ANDAND);
        return '&';
    case START_PLUS:
        if (p[1] == '+') return pair(p, INCR);
        return '+';
    case START_MINUS:
        if (p[1] == '>') return pair(p, DEREF);
        if (p[1] == '-') return pair(p, DECR);
        return '-';
    case START_SLASH:
        if (p[1] != '*') return '/';
        cp = p + 2;
        skip_comment();
        return 0;
    case START_OTHER:
        return skip_other(p, c) ? 0 : EOI;
    }
    __builtin_unreachable();    // every byte has its kind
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
