// Source input: the refillable input buffer with its carry area and sentinel, line counting,
// the control lines the preprocessor leaves behind (line markers, the "ref" pragma), and the
// asm statement with the translation of its template. Needs the tokenizer to read the tokens
// of asm statements and pragma lines, the symbol tables to resolve names, and the code
// generator's emit_asm for asm texts outside functions.
#include "compiler.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

enum {
    CARRY_SIZE = LONG_CARRY + 1,   // unread text moved before the read area at a refill
    READ_SIZE = 4096,              // bytes asked for by one read
    LOOKAHEAD = 32,                // bytes a control line may examine without refilling
    SCAN_ROOM = 16                 // bytes past the sentinel that a scan may load, never use
};

// the carry area, the read area, the byte after it for the sentinel and the scan's room
static unsigned char buffer[CARRY_SIZE + READ_SIZE + 1 + SCAN_ROOM];
static unsigned char *const read_area = buffer + CARRY_SIZE;

unsigned char *cp = read_area;          // current position in the buffer
unsigned char *limit = read_area;       // end of the valid text; holds the sentinel newline
unsigned char *line_start = read_area;  // first character of the current line
int lineno;                             // current line number; 0 before the first line
const char *file;                       // current file name, null until the first line marker
const char *first_file;                 // file name of the first line marker that names one
bool reading_asm;                       // asm_statement is reading its tokens
bool reading_pragma;                    // a pragma line's tokens are being read

// the descriptor read from
static int input_fd;
// -1 before the first read; 0 at the end of the input or for string input; else bytes read
static int last_read_size = -1;

static const char input_source[] = "..\\..\\c\\input";

// line_start follows the text when a refill moves it; a line longer than the buffer keeps
// its start at the buffer's beginning, which only shortens the columns counted on it.
static void move_line_start(ptrdiff_t distance) {
    ptrdiff_t offset = (line_start - buffer) + distance;
    line_start = buffer + (offset < 0 ? 0 : offset);
}

void input_init(int fd) {
    input_fd = fd;
    last_read_size = -1;
    lineno = 0;
    file = nullptr;
    // an empty buffer whose sentinel counts as consumed, so next_line reads the first block
    limit = read_area;
    *limit = '\n';
    cp = limit + 1;
    line_start = read_area;
    next_line();
}

void input_from_string(const char *s) {
    size_t n = strlen(s) + 1;
    ASSERT_AT(n <= READ_SIZE, input_source, __LINE__);
    memcpy(read_area, s, n);
    cp = line_start = read_area;
    limit = read_area + n;
    *limit = '\n';
    last_read_size = 0;
}

void fill_buffer() {
    if (last_read_size == 0) return;
    if (cp >= limit) {
        move_line_start(read_area - limit);
        cp = read_area;
    } else {
        ptrdiff_t unread = limit - cp;
        if (unread > read_area - buffer) internal_error(input_source, "assertion failure at line %d\n", 47);
        unsigned char *start = read_area - unread;
        memmove(start, cp, size_t(unread));
        move_line_start(start - cp);
        cp = start;
    }
    ssize_t n;
    do n = read(input_fd, read_area, READ_SIZE); while (n < 0 && errno == EINTR);
    if (n < 0) internal_error(input_source, "assertion failure at line %d\n", 54);
    last_read_size = int(n);
    limit = read_area + n;
    *limit = '\n';
}

// True when there is text at cp; at the sentinel the buffer is refilled first.
static bool text_at_cp() {
    if (cp < limit) return true;
    fill_buffer();
    return cp < limit;
}

// the end of the input as next_line leaves it: an empty text whose first byte is NUL
static bool at_end_of_input() { return cp == limit && *cp == 0; }

// The first byte from p that is no space or tab. The buffer has room past its sentinel, so
// indentation is passed sixteen bytes at a time.
static inline unsigned char *blanks_end(unsigned char *p) {
#ifdef __SSE2__
    for (;; p += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        unsigned others = ~unsigned(_mm_movemask_epi8(blank)) & 0xffffu;
        if (others) return p + __builtin_ctz(others);
    }
#else
    while (*p == ' ' || *p == '\t') p++;
    return p;
#endif
}

[[gnu::always_inline]] static inline void skip_blanks_on_line() {
    do cp = blanks_end(cp);
    while (cp == limit && text_at_cp());
}

// The word at cp; the sentinel stops the comparison before it can run past the text.
static bool word_at_cp(const char *word) {
    for (int i = 0; word[i]; i++)
        if (cp[i] != static_cast<unsigned char>(word[i])) return false;
    return true;
}

static bool is_digit(int c) { return c >= '0' && c <= '9'; }
static bool is_name_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
static bool is_name_char(int c) { return is_name_start(c) || is_digit(c); }

// Skips the rest of a control line with its newline. At the end of the input the sentinel is
// consumed too, so that next_line ends the input instead of counting one more line.
static void skip_rest_of_line() {
    for (;;) {
        while (*cp != '\n' && *cp != 0) cp++;
        if (*cp == 0) {
            if (at_end_of_input()) return;
            cp++;
        } else if (cp < limit) {
            cp++;
            return;
        } else if (!text_at_cp()) {
            cp++;
            return;
        }
    }
}

// The quoted file name of a line marker, cp just past the opening quote. The name is gathered
// in a local buffer whether or not it crosses a refill, so its length limit does not depend
// on where the read boundary falls.
static void line_marker_file() {
    // the common case: a name that ends before the sentinel is interned from the buffer
    unsigned char *end = cp;
    while (*end != '"' && *end != '\n') end++;
    if (end < limit && *end == '"' && end - cp <= 512) {
        file = intern_text(reinterpret_cast<char *>(cp), int(end - cp));
        cp = end + 1;
        if (!first_file) first_file = file;
        return;
    }
    char name[512];
    int n = 0;
    bool dropped = false;
    for (;;) {
        unsigned char c = *cp;
        if (c == '"') break;
        if (c == '\n') {
            if (cp == limit && text_at_cp()) continue;
            break;
        }
        if (n < int(sizeof name)) name[n++] = char(c);
        else dropped = true;
        cp++;
    }
    if (dropped) warning("file name is too long\n");
    file = intern_text(name, n);
    if (*cp == '"') cp++;
    else if (cp < limit) warning("missing \" in preprocessor line\n");
    if (!first_file) first_file = file;
}

// line-marker = digits [ '"' file-name '"' ] ...
static void line_marker() {
    unsigned n = 0;
    do {
        while (is_digit(*cp)) n = n * 10 + unsigned(*cp++ - '0');
    } while (cp == limit && text_at_cp());
    lineno = int(n - 1);    // the next line gets the number
    skip_blanks_on_line();
    if (*cp == '"' && cp < limit) {
        cp++;
        line_marker_file();
    }
}

// "#pragma ref a b ..." counts a use of each named visible symbol; other pragmas are ignored.
// The tokens are read with the tokenizer, which stops at the line's end; the current token's
// globals belong to the parser, so they are put back afterwards.
static void pragma_line() {
    static const char *ref_word;
    if (!ref_word) ref_word = intern_string("ref");
    if (reading_pragma) return;     // a pragma met inside a comment of a pragma line
    const char *saved_token = token;
    Symbol *saved_tsym = tsym;
    SourcePos saved_pos = current_pos;
    reading_pragma = true;
    if (next_token() == ID && token == ref_word) {
        for (int code; (code = next_token()) != EOI;) {
            if (code != ID || !tsym) continue;
            tsym->ref++;
            record_use(tsym, &current_pos);
        }
    }
    reading_pragma = false;
    token = saved_token;
    tsym = saved_tsym;
    current_pos = saved_pos;
}

// control-line = '#' ( "pragma" ... | digits ... | "line" digits ... | anything )
static void control_line() {
    skip_blanks_on_line();
    if (limit - cp < LOOKAHEAD) fill_buffer();
    if (word_at_cp("pragma")) {
        cp += 6;
        pragma_line();
    } else if (is_digit(*cp)) {
        line_marker();
    } else if (word_at_cp("line")) {
        cp += 4;
        skip_blanks_on_line();
        if (is_digit(*cp)) line_marker();
        else if (strict_level > 1) warning("unrecognized control line\n");
    } else if (strict_level > 1 && cp < limit && *cp != '\n') {
        warning("unrecognized control line\n");
    }
    skip_rest_of_line();
}

// Called after a newline or carriage return has been consumed. Only the sentinel's newline is
// not a line end: a real newline that is the last byte of a read still ends its line.
void next_line() {
    for (;;) {
        if (cp > limit) {
            fill_buffer();
            if (cp >= limit) {
                cp = limit = read_area;
                *cp = 0;
            }
            if (lineno > 0) return;
        }
        lineno++;
        line_start = cp;
        skip_blanks_on_line();
        if (*cp != '#' || cp >= limit) return;
        cp++;
        control_line();
        if (at_end_of_input()) return;
    }
}

// asm-statement = "asm" '(' string-constant ')'
void asm_statement() {
    if (strict_level > 1) warning("non-ANSI asm\n");
    reading_asm = true;
    t = next_token();
    expect('(');
    if (t == SCON) {
        Symbol **symbols = static_cast<Symbol **>(allocate(12 * sizeof(Symbol *), &function_arena));
        const char *text = asm_template(tsym, symbols, 11);
        if (current_function && level >= LOCAL) {
            // inside a function body the text takes its place among the statements: the
            // pending forest is closed first. An asm text may stand inside an expression
            // whose trees are still being built, so they keep their pool records.
            int mark = tree_pool_mark();
            tree_to_code(nullptr, 0, 0);
            restore_tree_pool(mark);
            new_code_entry(ListStart);
            CodeEntry *e = new_code_entry(AsmLine);
            e->u.asm_line.text = text;
            e->u.asm_line.symbols = symbols;
        } else {
            emit_asm(text, symbols);
        }
        t = next_token();
    } else {
        error("missing string constant in asm\n");
    }
    if (t != ')') expect(')');
    reading_asm = false;
}

// Each "%name" of a visible variable becomes "%" and the byte of its index in v; the names of
// typedefs, enumeration constants and unknown identifiers stay as they are.
const char *asm_template(Symbol *s, Symbol **v, int n) {
    int size = s->type->size;
    if (size > 511) {
        error("asm string too long\n");
        v[0] = nullptr;
        return intern_text("", 0);
    }
    const unsigned char *source = static_cast<const unsigned char *>(s->u.c.value.p);
    int length = size - 1;  // the terminating NUL is not part of the text
    char text[512];
    int out = 0, i = 0;
    for (int k = 0; k < length;) {
        unsigned char c = source[k++];
        text[out++] = char(c);
        if (c != '%' || k >= length || !is_name_start(source[k])) continue;
        int start = k;
        while (k < length && is_name_char(source[k])) k++;
        Symbol *p = lookup(intern_text(reinterpret_cast<const char *>(source + start), k - start), identifiers);
        v[i] = p;
        bool replaced = false;
        if (p && p->sclass != TYPEDEF && p->sclass != ENUM) {
            p->ref += reference_weight;
            p->referenced = 1;
            if (i + 1 == n) error("too many variable references in asm string\n");
            else replaced = true;
        }
        if (replaced) {
            text[out++] = char(i++);
        } else {
            memcpy(text + out, source + start, size_t(k - start));
            out += k - start;
        }
    }
    text[out] = 0;
    v[i] = nullptr;
    return intern_text(text, out);
}
