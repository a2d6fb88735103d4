// The macro code generator: its options, the banner, the assembler names of symbols, the
// data lines, the frames of functions with their parameters, locals, pseudo registers and
// blocks, and the instruction selector that orders each statement forest, decides where
// every value lives (in place, a temporary, or the variable it is stored to) and writes one
// macro line per node. Owns the generator settings, the temporaries and registers and the
// per-function frame state; needs the formatter, the symbol tables and the code list walks,
// which call back into it for every local, block and forest.
#include "compiler.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *label_prefix = "";      // text after "L" in generated labels
int opt_level;                      // 0 to 3, fixed by the options
const char *register_names[8];      // reg0 to reg7
Symbol *temporaries[32];            // tmp0 to tmp7 named; 8 to 31 take frame slots

static void read_generator_option(const char *arg) {
    if (strncmp(arg, "-N", 2) == 0) label_prefix = intern_string(arg + 2);
    else if (strcmp(arg, "-O0") == 0) opt_level = 1;
    else if (strcmp(arg, "-O") == 0 || strcmp(arg, "-O1") == 0) opt_level = 2;
    else if (strcmp(arg, "-O2") == 0) opt_level = 3;
    else {
        print_output("Unknown option %s\n", arg);
        flush_output();
        exit(1);
    }
}

static void make_temporaries() {
    for (int i = 0; i < 8; i++) register_names[i] = format_string("reg%d", i);
    for (int i = 0; i < 32; i++) {
        Symbol *p = new_record<Symbol>(&permanent_arena);
        p->name = intern_number(i);
        p->temporary = 1;
        p->generated = 1;
        p->u.temp.number = i;
        if (i < 8) {
            p->asm_name = format_string("tmp%d", i);
            p->address_mode = 'C';
        }
        temporaries[i] = p;
    }
}

void begin_program(int argc, char **argv) {
    print_output("/* 16bit code V1.21 for the C=16 virtual machine */\n"
                 "/* macro-assembly text: one macro call or label per line */\n"
                 "/* written by the Varnock compiler */\n");
    for (int i = 1; i < argc; i++) read_generator_option(argv[i]);
    make_temporaries();
}

void end_program() {}

// first, middle and last, copied into the permanent arena: the names of labels ("L", the
// label prefix and the generated number) and of globals ("_" and the name), the most frequent
// names. Each label and global has a name of its own, so none is looked up in the string
// table. A name the formatter could not hold goes to it, which reports it.
static const char *copied_name(char first, const char *middle, const char *last) {
    size_t m = strlen(middle), n = strlen(last);
    if (1 + m + n >= 512) return format_string("%c%s%s", first, middle, last);
    char *name = static_cast<char *>(allocate(2 + m + n, &permanent_arena));
    name[0] = first;
    memcpy(name + 1, middle, m);
    memcpy(name + 1 + m, last, n + 1);
    return name;
}

// Constants are named by their text, with a leading "0x" written as a blank and "$";
// local statics and generated symbols get "L" labels; everything else "_" and its name.
void define_symbol(Symbol *p) {
    if (p->scope == CONSTANTS) {
        const char *name = p->name;
        if (name[0] == '0' && name[1] == 'x' && unqualified(p->type)->op != ARRAY) {
            p->name = format_string(" $%s", name + 2);
        }
        p->asm_name = p->name;
    } else if (p->scope > PARAM && p->sclass == STATIC) {
        p->asm_name = format_string("L%s%d", label_prefix, next_label(1));
    } else if (p->generated) {
        p->asm_name = copied_name('L', label_prefix, p->name);
    } else {
        p->asm_name = copied_name('_', "", p->name);
    }
    p->address_mode = 'C';
}

void export_symbol(Symbol *p) {}
void import_symbol(Symbol *p) {}
void select_segment(int segment) {}

// A "%" followed by a byte 0 to 9 stands for the operand of that referenced symbol.
void emit_asm(const char *text, Symbol **symbols) {
    int n = 0;
    while (symbols && symbols[n]) n++;
    int length = interned_length(text);
    char one[2] = {0, 0};
    for (int i = 0; i < length; i++) {
        unsigned char next = i + 1 < length ? static_cast<unsigned char>(text[i + 1]) : 255;
        if (text[i] == '%' && next < n) {
            write_string(symbols[next]->asm_name);
            i++;
            continue;
        }
        one[0] = text[i];
        if (one[0]) write_string(one);
    }
    print_output("\n");
}

// ---------------------------------------------------------------------------------------
// Output lines.

// The lines this module writes are put together where the formatter's begin_pieces points
// and handed back to it whole. Names and numbers are pieces the output may be flushed after,
// as after a "%s" or "%d"; the letters and punctuation between them are not. Only a name can
// be long: while one is copied the line is handed back in parts when it nears the end of the
// room, so that the fixed text and number after a name always fit.
enum { LINE_SLACK = 32, NAME_STEP = 8 };
static char *line_begin;                // where the line being put together starts
static char *line_ends[PIECES_ENDS];    // where a name, a number or the line ends: 5 at most
static char **line_ends_next = line_ends;

static char *begin_line() {
    line_begin = begin_pieces();
    line_ends_next = line_ends;
    return line_begin;
}

[[gnu::noinline]] static char *spill_line(char *q) {
    end_pieces(q, line_ends, int(line_ends_next - line_ends));
    return begin_line();
}

static void mark_end(char *q) { *line_ends_next++ = q; }

// Fixed text: a string literal, copied without looking for its end.
template <size_t N> static char *put_text(char *q, const char (&text)[N]) {
    memcpy(q, text, N - 1);
    return q + N - 1;
}

static char *put_letter(char *q, char c) {
    *q = c;
    return q + 1;
}

// A name, as "%s" writes it: a null one is no piece. Every name written here is a copied
// name (copied_name) or a string-table text, both followed by room up to a multiple of eight
// bytes, so it is copied eight bytes at a time and its end found in each group, the bytes
// copied past the end landing in the line's free room. The room is
// looked at once for every group, which the slack leaves free besides the text after the name.
static char *put_name(char *q, const char *s) {
    if (!s) return q;
    for (;;) {
        if (q >= line_begin + (PIECES_ROOM - LINE_SLACK - NAME_STEP)) q = spill_line(q);
        uint64_t group = load_group(s);
        memcpy(q, s, sizeof group);
        uint64_t zeros = (group - 0x0101010101010101u) & ~group & 0x8080808080808080u;
        if (zeros) {
            q += __builtin_ctzll(zeros) / 8;
            mark_end(q);
            return q;
        }
        q += NAME_STEP;
        s += NAME_STEP;
    }
}

// The text "%d" or, when hex, "%x" writes for a number, at q; returns its end.
static char *digits_at(char *q, unsigned v, bool negative, bool hex) {
    char digits[12], *d = digits + sizeof digits;
    if (hex) do *--d = "0123456789abcdef"[v % 16]; while (v /= 16);
    else do *--d = char('0' + v % 10); while (v /= 10);
    if (negative) *--d = '-';
    size_t length = size_t(digits + sizeof digits - d);
    memcpy(q, d, length);
    return q + length;
}

static char *decimal_at(char *q, int n) { return digits_at(q, n < 0 ? 0u - unsigned(n) : unsigned(n), n < 0, false); }

// A number, as "%d" or "%x" writes it.
static char *put_number(char *q, int n) {
    q = decimal_at(q, n);
    mark_end(q);
    return q;
}

static char *put_hex(char *q, unsigned v) {
    q = digits_at(q, v, false, true);
    mark_end(q);
    return q;
}

static void end_line(char *q) {
    *q++ = '\n';
    mark_end(q);
    end_pieces(q, line_ends, int(line_ends_next - line_ends));
}

// ---------------------------------------------------------------------------------------
// Data lines.

static const char *const source_path = "..\\..\\c\\gen";

// Line numbers of this module's internal checks.
enum {
    CHECK_CONSTANT_SUFFIX = 180,
    CHECK_USE_COUNT = 402,
    CHECK_LISTED_LEAF = 433,
    CHECK_EMITTED_OPERATOR = 517,
};

static void check(bool ok, int line) {
    if (!ok) internal_error(source_path, "assertion failure at line %d\n", line);
}

void define_global(Symbol *p) { end_line(put_name(begin_line(), p->asm_name)); }

// The formatter has no floating conversion; the C library writes the fixed notation.
static void emit_floating(double value) {
    char text[400];
    snprintf(text, sizeof text, "%f", value);
    print_output("\tDF(%s)\n", text);
}

void emit_constant(int suffix, ConstValue v) {
    switch (suffix) {
    case F: emit_floating(v.f); break;
    case D: emit_floating(v.d); break;
    case C: end_line(put_text(put_number(put_text(begin_line(), "\tDB("), int(v.u & 0xff)), ")")); break;
    case S: end_line(put_text(put_number(put_text(begin_line(), "\tDB("), int(v.u & 0xffff)), ")")); break;
    case I: end_line(put_text(put_number(put_text(begin_line(), "\tDW("), v.i), ")")); break;
    case U: case P: end_line(put_text(put_hex(put_text(begin_line(), "\tDW($"), v.u), ")")); break;
    default: internal_error(source_path, "assertion failure at line %d\n", CHECK_CONSTANT_SUFFIX);
    }
}

// The assembler's strings cannot hold control bytes, bytes above 126 or a semicolon, which
// starts its comments; those go into BYTE lists.
static bool is_special_byte(unsigned char c) { return c == ';' || c < 0x20 || c >= 0x7f; }

static int emit_byte_run(int n, const unsigned char *s) {
    int i = 0;
    print_output("\tBYTE $%x", unsigned(s[i++]));
    while (i < n && is_special_byte(s[i])) print_output(",$%x", unsigned(s[i++]));
    print_output("\n");
    return i;
}

static int emit_text_run(int n, const unsigned char *s) {
    char chunk[256];
    int i = 0, k = 0;
    write_string("\tSTRING \"");
    for (; i < n && !is_special_byte(s[i]); i++) {
        if (k > int(sizeof chunk) - 3) {
            chunk[k] = '\0';
            write_string(chunk);
            k = 0;
        }
        if (s[i] == '"' || s[i] == '\\') chunk[k++] = '\\';
        chunk[k++] = char(s[i]);
    }
    chunk[k] = '\0';
    write_string(chunk);
    write_string("\"\n");
    return i;
}

void emit_string(int n, const char *bytes) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(bytes);
    while (n > 0) {
        int done = is_special_byte(*s) ? emit_byte_run(n, s) : emit_text_run(n, s);
        s += done;
        n -= done;
    }
}

void emit_address(Symbol *p) { end_line(put_text(put_name(put_text(begin_line(), "\tDW("), p->asm_name), ")")); }

void emit_space(int n) { end_line(put_text(put_number(put_text(begin_line(), "\tZERO("), n), ")")); }

// ---------------------------------------------------------------------------------------
// Frames, parameters, locals and blocks.

static const char *function_name;  // asm_name of the function being generated
static int frame_offset;           // next free byte of the frame; 6 when the body starts
static int max_frame_offset;       // the largest frame_offset at the end of any block
static int arg_offset;             // bytes of arguments placed for the call being built
static int registers_used;         // pseudo registers given to variables of this function
static uint32_t temps_in_use;      // bit n set while temporary n holds a live value
static bool is_leaf;               // no parameters and nothing in the frame

// A leaf function that uses no register needs no frame: no ENTER line, RET forms.
static bool frame_omitted() { return opt_level >= 2 && is_leaf && registers_used == 0; }

static bool is_generator_temporary(Symbol *p) {
    int n = p->u.temp.number;
    return p->temporary && n >= 0 && n < 32 && temporaries[n] == p;
}

static bool take_register(Symbol *p) {
    if (registers_used == 8) return false;
    p->asm_name = register_names[registers_used++];
    p->address_mode = 'C';
    return true;
}

// A pseudo register holds a scalar; a struct (the value cell of a struct conditional) always
// takes a frame slot.
static bool fits_register(Symbol *p) {
    int op = p->type ? unqualified(p->type)->op : INT;
    return op != STRUCT && op != UNION && op != ARRAY;
}

// "(fp),offset" or "(ap),offset", put together here rather than by the formatter.
static const char *slot_name(char base, int offset) {
    char text[16] = {'(', base, 'p', ')', ','};
    char *end = decimal_at(text + 5, offset);
    return intern_text(text, int(end - text));
}

void declare_frame_local(Symbol *p) {
    if (opt_level >= 2 && p->sclass == REGISTER && fits_register(p) && take_register(p)) return;
    p->asm_name = slot_name('f', frame_offset);
    p->address_mode = 'A';
    p->sclass = AUTO;
    if (is_generator_temporary(p)) frame_offset += p->u.temp.size;
    else if (p->type) frame_offset += p->type->size;
}

// A negative offset writes its own minus sign: (fp),8-2 and _buf+4.
void define_address(Symbol *p, Symbol *base, int offset) {
    p->asm_name = format_string("%s%s%d", base->asm_name, offset >= 0 ? "+" : "", offset);
    p->address_mode = base->address_mode;
}

void begin_block(int *saved_offset) { *saved_offset = frame_offset; }

// Sibling blocks share the frame bytes after their common start.
void end_block(int *saved_offset) {
    if (max_frame_offset < frame_offset) max_frame_offset = frame_offset;
    frame_offset = *saved_offset;
}

// The caller passes every parameter at the next argument offset; the body reads it there,
// or from the register it is copied into at the start.
static void name_parameters(Symbol **caller, Symbol **callee) {
    frame_offset = 0;
    for (int i = 0; caller && callee && caller[i] && callee[i]; i++) {
        Symbol *passed = caller[i], *used = callee[i];
        passed->asm_name = slot_name('a', frame_offset);
        passed->address_mode = 'A';
        frame_offset += passed->type->size;
        if (opt_level >= 2 && used->sclass == REGISTER && take_register(used)) continue;
        used->asm_name = passed->asm_name;
        used->address_mode = passed->address_mode;
        used->sclass = AUTO;
    }
}

void emit_function(Symbol *f, Symbol **caller_params, Symbol **callee_params, int calls) {
    (void)calls;
    registers_used = 0;
    max_frame_offset = 0;
    function_name = f->asm_name;
    name_parameters(caller_params, callee_params);
    max_frame_offset = 0;
    temps_in_use = 0;
    frame_offset = 6;
    arg_offset = 0;
    prepare_function_code(caller_params, callee_params);
    is_leaf = !(caller_params && caller_params[0]) && max_frame_offset == 6;
    end_line(put_name(begin_line(), function_name));
    if (!frame_omitted()) {
        char *q = put_text(put_number(put_text(begin_line(), "\tENTER("), registers_used), ",");
        end_line(put_text(put_number(q, max_frame_offset), ")"));
    }
    Type *result = unqualified(return_type(f->type));
    if (result->op == STRUCT || result->op == UNION) end_line(put_text(begin_line(), "\tMOVW_DI(op1,(fp),6)"));
    emit_function_code();
}

// ---------------------------------------------------------------------------------------
// Execution order, operands and temporaries.

// the nodes of the forest being prepared, in execution order
static Node *order_first, *order_last;

// the text of an operand not yet given a place; padded for put_name
static const char unnamed_operand[8] = "*******";

static bool is_leaf_node(Node *p) {
    int g = generic_op(p->op);
    return g == CNST || g == ADDRG || g == ADDRF || g == ADDRL;
}

static bool is_variable_address(Node *p) {
    int g = generic_op(p->op);
    return g == ADDRG || g == ADDRF || g == ADDRL;
}

// A value named by a cell is its contents (D); one in a frame or argument slot is I. The
// generator's temporaries are no node's symbol, so a variable is never one of them.
static void name_variable(Node *p, Symbol *variable) {
    p->operand_temporary = -1;
    p->operand_text = variable->asm_name;
    p->operand_mode = variable->address_mode == 'C' ? 'D' : 'I';
}

static void order_operands(Node *p);

// Leaves at level 1 and up are named where they are used and get no place in the order; a
// node shared by several parents is placed once, before its first user.
static inline void order_nodes(Node *p) {
    if (!p || p->listed) return;
    if (opt_level >= 1 && is_leaf_node(p)) {
        p->in_place = 1;
        p->operand_temporary = -1;
        p->operand_text = p->symbols[0]->asm_name;
        p->operand_mode = p->symbols[0]->address_mode;
        return;
    }
    order_operands(p);
}

// Places the operands of p and then p itself.
static void order_operands(Node *p) {
    order_nodes(p->kids[0]);
    order_nodes(p->kids[1]);
    p->listed = 1;
    p->order_next = nullptr;
    if (order_last) order_last->order_next = p;
    else order_first = p;
    order_last = p;
}

static uint32_t temporary_bits(Node *p, int n) {
    int suffix = op_suffix(p->op);
    return (suffix == F || suffix == D ? 3u : 1u) << n;
}

// The last user of a value has been prepared: its temporary is free again.
static inline void release_operand(Node *p) {
    if (!p) return;
    check(p->use_count > 0, CHECK_USE_COUNT);
    p->use_count--;
    if (opt_level >= 1 && is_leaf_node(p)) return;
    if (generic_op(p->op) == INDIR && p->in_place) return;
    int n = p->operand_temporary;
    if (p->use_count == 0 && n >= 0) temps_in_use &= ~temporary_bits(p, n);
}

[[noreturn]] static void too_complex() {
    int number = errno;
    flush_output();
    print_to(2, "%s: %s\n", "Too complex expression", strerror(number));
    exit(1);
}

static void give_frame_slot(Node *p, int n, int size) {
    Symbol *temporary = temporaries[n];
    temporary->u.temp.size = size;
    declare_frame_local(temporary);
    p->operand_temporary = int8_t(n);
    p->operand_text = temporary->asm_name;
    p->operand_mode = 'I';
}

// Floating values take a pair of frame temporaries; word values the lowest free one, named
// tmp0 to tmp7 or a fresh frame slot.
static void take_temporary(Node *p) {
    int suffix = op_suffix(p->op);
    if (suffix == F || suffix == D) {
        for (int n = 8; n <= 30; n++) {
            if (temps_in_use & (3u << n)) continue;
            temps_in_use |= 3u << n;
            give_frame_slot(p, n, 4);
            return;
        }
        too_complex();
    }
    for (int n = 0; n < 32; n++) {
        if (temps_in_use & (1u << n)) continue;
        temps_in_use |= 1u << n;
        if (n >= 8) {
            give_frame_slot(p, n, 2);
        } else {
            p->operand_temporary = int8_t(n);
            p->operand_text = temporaries[n]->asm_name;
            p->operand_mode = 'D';
        }
        return;
    }
    too_complex();
}

// At level 3 a load of a variable whose value cannot change before its use is named where
// it is used. A block is not: its value is its address held in a cell, and named in place
// the operand would read the block's first bytes as that address.
static bool load_in_place(Node *p) {
    Node *address = p->kids[0], *next = p->order_next;
    if (opt_level < 3 || !next || op_suffix(p->op) == B) return false;
    if (!is_leaf_node(address)) return false;
    bool used_next = p->use_count == 1 && (next->kids[0] == p || next->kids[1] == p);
    if (address->use_count != 0 && !used_next) return false;
    p->in_place = 1;
    name_variable(p, address->symbols[0]);
    return true;
}

static bool needs_result_cell(Node *p) {
    switch (generic_op(p->op)) {
    case CNST: case ADDRG: case ADDRF: case ADDRL:
        check(opt_level == 0, CHECK_LISTED_LEAF);
        return true;
    case INDIR: return !load_in_place(p);
    case CALL:
        if (op_suffix(p->op) == B) return false;
        if (p->use_count == 0) p->op = CALL + V;
        return op_suffix(p->op) != V;
    case ARG: case ASGN: case RET: case EQ: case GE: case GT: case LE: case LT: case NE:
    case JUMP: case LABEL:
        return false;
    default: return true;
    }
}

// At level 3 a value computed just before its store is computed straight into the
// variable. Its temporary is no longer needed: later users read the variable.
static void store_in_place(Node *p, Node *previous) {
    Node *target = p->kids[0], *value = p->kids[1];
    if (opt_level < 3 || op_suffix(p->op) == B || value != previous || !is_variable_address(target)) return;
    int g = generic_op(value->op);
    if (g == INDIR || is_leaf_node(value)) return;
    p->in_place = 1;
    int n = value->operand_temporary;
    if (n >= 0) temps_in_use &= ~temporary_bits(value, n);
    value->in_place = 1;
    name_variable(value, target->symbols[0]);
}

static void assign_operand(Node *p, Node *previous) {
    p->in_place = 0;
    p->operand_text = unnamed_operand;
    p->operand_mode = '*';
    release_operand(p->kids[0]);
    release_operand(p->kids[1]);
    switch (generic_op(p->op)) {
    case ARG:
        p->stack_offset = arg_offset;
        arg_offset += p->symbols[0]->u.c.value.i;
        break;
    case CALL:
        p->stack_offset = arg_offset;
        arg_offset = 0;
        break;
    case ASGN: store_in_place(p, previous); break;
    default: break;
    }
    if (needs_result_cell(p)) take_temporary(p);
}

Node *prepare_forest(Node *first_root) {
    order_first = order_last = nullptr;
    for (Node *root = first_root; root; root = root->forest_link) order_nodes(root);
    Node *previous = nullptr;
    for (Node *p = order_first; p; p = p->order_next) {
        assign_operand(p, previous);
        previous = p;
    }
    return order_first;
}

// ---------------------------------------------------------------------------------------
// Instruction lines.

// How a row's line is written. Letters and texts are those of the left operand (l), the
// right operand (r) and the node itself (n). A byte, so that the forms are packed.
enum LineShape : uint8_t {
    TWO_OPERANDS,       // name_ l n (l, n)
    THREE_OPERANDS,     // name_ l r n (l, r, n)
    COMPARISON,         // name_ l r (l, r, label)
    MOVE,               // two operands, left out at level 2 and up when l and n are one text
    STEP,               // three operands, or at level 2 and up the one-operand alt form for n = l + 1
    SHIFT,              // three operands, or at level 2 and up the alt two-operand form for r = 1
    ZERO_TEST,          // comparison, or at level 2 and up the alt form for r = 0: alt_ l (l, label)
    ADDRESSED_LOAD,     // name_ address-of-l n (l, n), unless in place
    PLAIN_LOAD,         // two operands, unless in place
    ADDRESSED_STORE,    // name_ r address-of-l (r, l), unless in place
    BLOCK_STORE,        // name_ r l (r, l, size)
    LEAF,               // name_ symbol n (symbol, n): at level 0 only
    ARGUMENT,           // name_ l (l, (sp), offset)
    BLOCK_ARGUMENT,     // name_ l (l, (sp), offset, size)
    CALL_VALUE,         // name_ l n (l, argument bytes, n)
    CALL_VOID,          // name_ l (l, argument bytes)
    CALL_BLOCK,         // MOVW_ r D (r, op1), then as CALL_VOID
    RETURN_VALUE,       // name_ l (l) without a frame, alt_ l (l) with one
    RETURN_VOID,        // name without a frame, alt with one
    JUMP_LINE,          // name_ l (l)
    LABEL_LINE,         // the label alone
};

struct LineRow {
    int op;
    LineShape shape;
    const char *name;
    const char *alt;    // the name of the alternative form, where the shape has one
};

static constexpr LineRow line_rows[] = {
    {CNST + C, LEAF, "CNST", nullptr}, {CNST + S, LEAF, "CNST", nullptr},
    {CNST + I, LEAF, "CNST", nullptr}, {CNST + U, LEAF, "CNST", nullptr},
    {CNST + P, LEAF, "CNST", nullptr},
    {ADDRG + P, LEAF, "ADDR", nullptr}, {ADDRF + P, LEAF, "ADDR", nullptr},
    {ADDRL + P, LEAF, "ADDR", nullptr},
    {INDIR + C, ADDRESSED_LOAD, "INDIRB", nullptr}, {INDIR + S, ADDRESSED_LOAD, "INDIRB", nullptr},
    {INDIR + I, ADDRESSED_LOAD, "INDIRW", nullptr}, {INDIR + P, ADDRESSED_LOAD, "INDIRW", nullptr},
    {INDIR + F, PLAIN_LOAD, "INDIRF", nullptr}, {INDIR + D, PLAIN_LOAD, "INDIRF", nullptr},
    {INDIR + B, PLAIN_LOAD, "INDIRS", nullptr},
    {ASGN + F, ADDRESSED_STORE, "ASGNF", nullptr}, {ASGN + D, ADDRESSED_STORE, "ASGNF", nullptr},
    {ASGN + C, ADDRESSED_STORE, "ASGNB", nullptr}, {ASGN + S, ADDRESSED_STORE, "ASGNB", nullptr},
    {ASGN + I, ADDRESSED_STORE, "ASGNW", nullptr}, {ASGN + P, ADDRESSED_STORE, "ASGNW", nullptr},
    {ASGN + B, BLOCK_STORE, "ASGNS", nullptr},
    {CVC + I, TWO_OPERANDS, "CSBW", nullptr}, {CVS + I, TWO_OPERANDS, "CSBW", nullptr},
    {CVC + U, TWO_OPERANDS, "CZBW", nullptr}, {CVS + U, TWO_OPERANDS, "CZBW", nullptr},
    {CVI + C, MOVE, "CWB", nullptr}, {CVI + S, MOVE, "CWB", nullptr},
    {CVU + C, MOVE, "CWB", nullptr}, {CVU + S, MOVE, "CWB", nullptr},
    {CVI + U, MOVE, "MOVW", nullptr}, {CVP + U, MOVE, "MOVW", nullptr},
    {CVU + I, MOVE, "MOVW", nullptr}, {CVU + P, MOVE, "MOVW", nullptr},
    {CVI + D, TWO_OPERANDS, "CID", nullptr},
    {CVD + F, TWO_OPERANDS, "CFF", nullptr}, {CVF + D, TWO_OPERANDS, "CFF", nullptr},
    {CVD + I, TWO_OPERANDS, "CFI", nullptr},
    {NEG + F, TWO_OPERANDS, "NEGF", nullptr}, {NEG + D, TWO_OPERANDS, "NEGF", nullptr},
    {NEG + I, TWO_OPERANDS, "NEGI", nullptr},
    {BCOM + U, TWO_OPERANDS, "COMW", nullptr},
    {ADD + F, THREE_OPERANDS, "ADDF", nullptr}, {ADD + D, THREE_OPERANDS, "ADDF", nullptr},
    {ADD + I, STEP, "ADDW", "INCW"}, {ADD + U, STEP, "ADDW", "INCW"}, {ADD + P, STEP, "ADDW", "INCW"},
    {SUB + F, THREE_OPERANDS, "SUBF", nullptr}, {SUB + D, THREE_OPERANDS, "SUBF", nullptr},
    {SUB + I, STEP, "SUBW", "DECW"}, {SUB + U, STEP, "SUBW", "DECW"}, {SUB + P, STEP, "SUBW", "DECW"},
    {MUL + F, THREE_OPERANDS, "MULF", nullptr}, {MUL + D, THREE_OPERANDS, "MULF", nullptr},
    {MUL + I, THREE_OPERANDS, "MULI", nullptr}, {MUL + U, THREE_OPERANDS, "MULU", nullptr},
    {DIV + F, THREE_OPERANDS, "DIVF", nullptr}, {DIV + D, THREE_OPERANDS, "DIVF", nullptr},
    {DIV + I, THREE_OPERANDS, "DIVI", nullptr}, {DIV + U, THREE_OPERANDS, "DIVU", nullptr},
    {MOD + I, THREE_OPERANDS, "MODI", nullptr}, {MOD + U, THREE_OPERANDS, "MODU", nullptr},
    {LSH + I, SHIFT, "LSHW", "LSH1W"}, {LSH + U, SHIFT, "LSHW", "LSH1W"},
    {RSH + I, THREE_OPERANDS, "RSHW", nullptr}, {RSH + U, THREE_OPERANDS, "RSHW", nullptr},
    {BAND + U, THREE_OPERANDS, "ANDW", nullptr}, {BOR + U, THREE_OPERANDS, "ORW", nullptr},
    {BXOR + U, THREE_OPERANDS, "XORW", nullptr},
    {EQ + F, COMPARISON, "EQF", nullptr}, {EQ + D, COMPARISON, "EQF", nullptr},
    {EQ + I, ZERO_TEST, "EQW", "EQ0W"},
    {NE + F, COMPARISON, "NEF", nullptr}, {NE + D, COMPARISON, "NEF", nullptr},
    {NE + I, ZERO_TEST, "NEW", "NE0W"},
    {GE + F, COMPARISON, "GEF", nullptr}, {GE + D, COMPARISON, "GEF", nullptr},
    {GE + I, COMPARISON, "GEI", nullptr}, {GE + U, COMPARISON, "GEU", nullptr},
    {GT + F, COMPARISON, "GTF", nullptr}, {GT + D, COMPARISON, "GTF", nullptr},
    {GT + I, COMPARISON, "GTI", nullptr}, {GT + U, COMPARISON, "GTU", nullptr},
    {LE + F, COMPARISON, "LEF", nullptr}, {LE + D, COMPARISON, "LEF", nullptr},
    {LE + I, COMPARISON, "LEI", nullptr}, {LE + U, COMPARISON, "LEU", nullptr},
    {LT + F, COMPARISON, "LTF", nullptr}, {LT + D, COMPARISON, "LTF", nullptr},
    {LT + I, COMPARISON, "LTI", nullptr}, {LT + U, COMPARISON, "LTU", nullptr},
    {ARG + I, ARGUMENT, "ARGW", nullptr}, {ARG + P, ARGUMENT, "ARGW", nullptr},
    {ARG + B, BLOCK_ARGUMENT, "ARGS", nullptr},
    {CALL + I, CALL_VALUE, "CALLW", nullptr}, {CALL + V, CALL_VOID, "CALLV", nullptr},
    {CALL + B, CALL_BLOCK, "CALLV", nullptr},
    {RET + F, RETURN_VALUE, "RETF", "LEAVEF"}, {RET + D, RETURN_VALUE, "RETF", "LEAVEF"},
    {RET + I, RETURN_VALUE, "RETW", "LEAVEW"}, {RET + V, RETURN_VOID, "RET", "LEAVE"},
    {JUMP + V, JUMP_LINE, "JUMP", nullptr},
    {LABEL + V, LABEL_LINE, nullptr, nullptr},
};

enum { OPERATOR_CODES = (FIELD | 15) + 1, LINE_ROWS = sizeof line_rows / sizeof line_rows[0] };

// A tab and a row's name, padded to a group that is copied whole.
struct LineName {
    char text[8];
    uint8_t length;
};

// The forms are bytes only, and the rows that write one form (CNST of every suffix, say)
// share it: the forms a function's lines use, read again for every function, take few lines.
struct LineForm {
    LineShape shape;
    LineName name, alt;
};

struct LineTable {
    uint8_t row[OPERATOR_CODES];    // index into form plus one; 0 for no line
    LineForm form[LINE_ROWS];       // the distinct forms first; the rest unused
};

static constexpr LineName line_name(const char *name) {
    LineName n{{'\t'}, 1};
    for (int i = 0; name && name[i]; i++) n.text[n.length++] = name[i];
    return n;
}

static constexpr bool same_name(const LineName &a, const LineName &b) {
    for (unsigned i = 0; i < sizeof a.text; i++)
        if (a.text[i] != b.text[i]) return false;
    return a.length == b.length;
}

static constexpr LineTable build_line_table() {
    LineTable table{};
    unsigned forms = 0;
    for (unsigned i = 0; i < LINE_ROWS; i++) {
        LineForm form = {line_rows[i].shape, line_name(line_rows[i].name), line_name(line_rows[i].alt)};
        unsigned k = 0;
        while (k < forms && !(table.form[k].shape == form.shape && same_name(table.form[k].name, form.name) &&
                              same_name(table.form[k].alt, form.alt)))
            k++;
        if (k == forms) table.form[forms++] = form;
        table.row[line_rows[i].op] = uint8_t(k + 1);
    }
    return table;
}

static constexpr LineTable line_table = build_line_table();
static_assert(LINE_ROWS < 256, "row indexes are bytes");
static_assert(sizeof(LineForm) == 19, "a form is packed into 19 bytes");

// The row's name and its piece end.
static char *put_row_name(char *q, const LineName &name) {
    memcpy(q, name.text, sizeof name.text);
    q += name.length;
    mark_end(q);
    return q;
}

// The address operand of word and byte loads and stores: a pointer held in a named cell
// other than a global (a temporary, a register) is written Z.
static char address_letter(Node *p) {
    return p->operand_mode == 'D' && p->operand_text[0] != '_' ? 'Z' : p->operand_mode;
}

// Interned texts are equal when their pointers are; others are compared.
static bool same_text(const char *a, const char *b) { return a == b || strcmp(a, b) == 0; }
static bool is_text(const char *s, char digit) { return s[0] == digit && s[1] == '\0'; }

// "\tNAME_" and the letters of a line's operands: the start of most instruction lines
static char *begin_operands(const LineName &name, char a, char b) {
    char *q = put_row_name(begin_line(), name);
    q[0] = '_';
    q[1] = a;
    q[2] = b;
    return q + 3;
}

static void two_operands(const LineName &name, Node *p) {
    Node *l = p->kids[0];
    char *q = put_text(begin_operands(name, l->operand_mode, p->operand_mode), "(");
    q = put_name(put_text(put_name(q, l->operand_text), ","), p->operand_text);
    end_line(put_text(q, ")"));
}

static void three_operands(const LineName &name, Node *p) {
    Node *l = p->kids[0], *r = p->kids[1];
    char *q = begin_operands(name, l->operand_mode, r->operand_mode);
    q = put_text(put_letter(q, p->operand_mode), "(");
    q = put_name(put_text(put_name(q, l->operand_text), ","), r->operand_text);
    q = put_name(put_text(q, ","), p->operand_text);
    end_line(put_text(q, ")"));
}

// name_ab(first,second,third)
static void three_texts(const LineName &name, char a, char b, const char *first, const char *second, const char *third) {
    char *q = put_text(begin_operands(name, a, b), "(");
    q = put_name(put_text(put_name(q, first), ","), second);
    q = put_name(put_text(q, ","), third);
    end_line(put_text(q, ")"));
}

static void comparison(const LineName &name, Node *p) {
    Node *l = p->kids[0], *r = p->kids[1];
    three_texts(name, l->operand_mode, r->operand_mode, l->operand_text, r->operand_text, p->symbols[0]->asm_name);
}

// "\tNAME_a(text": the start of the lines with one operand letter
static char *begin_operand(const LineName &name, char a, const char *text) {
    char *q = put_row_name(begin_line(), name);
    q[0] = '_';
    q[1] = a;
    q[2] = '(';
    return put_name(q + 3, text);
}

static void emit_arithmetic(const LineForm &row, Node *p) {
    Node *l = p->kids[0], *r = p->kids[1];
    bool short_form = opt_level >= 2;
    switch (row.shape) {
    case TWO_OPERANDS: two_operands(row.name, p); break;
    case THREE_OPERANDS: three_operands(row.name, p); break;
    case COMPARISON: comparison(row.name, p); break;
    case MOVE:
        if (!(short_form && same_text(l->operand_text, p->operand_text))) two_operands(row.name, p);
        break;
    case STEP:
        if (short_form && same_text(l->operand_text, p->operand_text) && p->operand_mode == 'D' &&
            is_text(r->operand_text, '1')) {
            char a = p->operand_text[0] == '_' ? 'D' : 'Z';
            end_line(put_text(begin_operand(row.alt, a, p->operand_text), ")"));
        } else {
            three_operands(row.name, p);
        }
        break;
    case SHIFT:
        if (short_form && is_text(r->operand_text, '1')) two_operands(row.alt, p);
        else three_operands(row.name, p);
        break;
    case ZERO_TEST:
        if (short_form && is_text(r->operand_text, '0')) {
            char *q = put_text(begin_operand(row.alt, l->operand_mode, l->operand_text), ",");
            end_line(put_text(put_name(q, p->symbols[0]->asm_name), ")"));
        } else {
            comparison(row.name, p);
        }
        break;
    default: break;
    }
}

// name_ab(first,second)
static void two_texts(const LineName &name, char a, char b, const char *first, const char *second) {
    char *q = put_text(begin_operands(name, a, b), "(");
    q = put_name(put_text(put_name(q, first), ","), second);
    end_line(put_text(q, ")"));
}

static void emit_memory(const LineForm &row, Node *p) {
    Node *l = p->kids[0], *r = p->kids[1];
    switch (row.shape) {
    case ADDRESSED_LOAD:
        if (!p->in_place) two_texts(row.name, address_letter(l), p->operand_mode, l->operand_text, p->operand_text);
        break;
    case PLAIN_LOAD:
        if (!p->in_place) two_operands(row.name, p);
        break;
    case ADDRESSED_STORE:
        if (!p->in_place) two_texts(row.name, r->operand_mode, address_letter(l), r->operand_text, l->operand_text);
        break;
    case BLOCK_STORE:
        three_texts(row.name, r->operand_mode, l->operand_mode, r->operand_text, l->operand_text,
                    p->symbols[0]->asm_name);
        break;
    case LEAF: {
        Symbol *s = p->symbols[0];
        two_texts(row.name, s->address_mode, p->operand_mode, s->asm_name, p->operand_text);
        break;
    }
    default: break;
    }
}

// name_a(text,bytes)
static void call_line(const LineName &name, Node *l, int bytes) {
    char *q = put_text(begin_operand(name, l->operand_mode, l->operand_text), ",");
    end_line(put_text(put_number(q, bytes), ")"));
}

static void emit_control(const LineForm &row, Node *p) {
    Node *l = p->kids[0], *r = p->kids[1];
    switch (row.shape) {
    case ARGUMENT: {
        char *q = put_text(begin_operand(row.name, l->operand_mode, l->operand_text), ",(sp),");
        end_line(put_text(put_number(q, p->stack_offset), ")"));
        break;
    }
    case BLOCK_ARGUMENT: {
        char *q = put_text(begin_operand(row.name, l->operand_mode, l->operand_text), ",(sp),");
        q = put_name(put_text(put_number(q, p->stack_offset), ","), p->symbols[0]->asm_name);
        end_line(put_text(q, ")"));
        break;
    }
    case CALL_VALUE: {
        char *q = put_text(begin_operands(row.name, l->operand_mode, p->operand_mode), "(");
        q = put_text(put_name(q, l->operand_text), ",");
        q = put_name(put_text(put_number(q, p->stack_offset), ","), p->operand_text);
        end_line(put_text(q, ")"));
        break;
    }
    case CALL_BLOCK: {
        char *q = put_letter(put_text(begin_line(), "\tMOVW_"), r->operand_mode);
        q = put_name(put_text(q, "D("), r->operand_text);
        end_line(put_text(q, ",op1)"));
        call_line(row.name, l, p->stack_offset);
        break;
    }
    case CALL_VOID: call_line(row.name, l, p->stack_offset); break;
    case RETURN_VALUE: {
        const LineName &name = frame_omitted() ? row.name : row.alt;
        end_line(put_text(begin_operand(name, l->operand_mode, l->operand_text), ")"));
        break;
    }
    case RETURN_VOID: end_line(put_row_name(begin_line(), frame_omitted() ? row.name : row.alt)); break;
    case JUMP_LINE: end_line(put_text(begin_operand(row.name, l->operand_mode, l->operand_text), ")")); break;
    case LABEL_LINE: end_line(put_name(begin_line(), p->symbols[0]->asm_name)); break;
    default: break;
    }
}

static void emit_node(Node *p) {
    int index = p->op >= 0 && p->op < OPERATOR_CODES ? line_table.row[p->op] : 0;
    check(index != 0, CHECK_EMITTED_OPERATOR);
    const LineForm &row = line_table.form[index - 1];
    switch (row.shape) {
    case ADDRESSED_LOAD: case PLAIN_LOAD: case ADDRESSED_STORE: case BLOCK_STORE: case LEAF: emit_memory(row, p); break;
    case ARGUMENT: case BLOCK_ARGUMENT: case CALL_VALUE: case CALL_VOID: case CALL_BLOCK:
    case RETURN_VALUE: case RETURN_VOID: case JUMP_LINE: case LABEL_LINE:
        emit_control(row, p);
        break;
    default: emit_arithmetic(row, p); break;
    }
}

void emit_forest(Node *first) {
    for (Node *p = first; p; p = p->order_next) emit_node(p);
}
