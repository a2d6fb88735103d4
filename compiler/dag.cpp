// Intermediate code: the DAG of each statement and the function's code list.
// Owns the forest being built, the table of shareable nodes and the code list with its two
// walks. Needs the trees and their builders (conversion, folding, identifier trees), the
// labels and temporaries of the symbol tables, and the code generator's entry points, which
// the walks call for every entry. Trees become nodes here; control operators (AND, OR, NOT,
// COND, RIGHT) and bit fields become branches, labels and shift-and-mask arithmetic.
#include "compiler.h"

#include <cstddef>
#include <cstring>

static const char *const source_path = "..\\..\\c\\dag";

// Line numbers of this module's internal checks.
enum {
    CHECK_NO_LABELS = 24,
    CHECK_TYPE_NAME = 31,
    CHECK_CONSTANT_LABEL = 40,
    CHECK_ONE_LABEL = 57,
    CHECK_CALL_TYPE = 71,
    CHECK_JUMP_OPERAND = 86,
    CHECK_COND_RIGHT = 98,
    CHECK_FIELD_UNIT = 131,
    CHECK_OPERATOR = 153,
    CHECK_REMOVE_ROOT = 180,
    CHECK_LOCAL_BLOCK = 230,
    CHECK_BRANCH_LABEL = 248,
    CHECK_ENTRY_KIND = 262,
};

// Loads have a chain of their own after the buckets, so a store looks at the loads only.
enum { SHARING_BUCKETS = 16, LOAD_CHAIN = SHARING_BUCKETS };

// the last root of the statement being converted; the roots form a circle through
// forest_link while it is built; null between statements
static Node *forest;

// the nodes that a later occurrence of the same expression may reuse, and how many
static Node *sharing_table[SHARING_BUCKETS + 1];
static int sharing_count;

CodeEntry code_list = {ListStart, nullptr, nullptr, {}};   // head of the function's list
CodeEntry *code_tail = &code_list;  // the last entry; the head while the list is empty

// the block entry whose locals are being laid out or emitted; null outside the blocks
static CodeEntry *innermost_block;

// ---------------------------------------------------------------------------------------
// Nodes, the forest and the sharing table.

// Nodes are the most numerous records of a function, and each is made once and walked
// several times: every field is stored here, so the record needs no clearing first, and
// the stores fill its one cache line once.
static_assert(sizeof(Node) <= CACHE_LINE, "a node fits in the line it is allocated");
static_assert(sizeof(void *) != 8 || sizeof(Node) == CACHE_LINE, "a node's fields are packed into one cache line");

static inline Node *fill_node(Node *p, int op, Node *left, Node *right, Symbol *sym) {
    p->op = int16_t(op);
    p->use_count = 0;
    p->operand_mode = 0;
    p->in_place = 0;
    p->listed = 0;
    p->operand_temporary = -1;
    p->stack_offset = 0;
    p->symbols[0] = sym;
    p->kids[0] = left;
    p->kids[1] = right;
    p->forest_link = nullptr;
    p->operand_text = nullptr;
    p->hash_next = nullptr;
    if (left) left->use_count++;
    if (right) right->use_count++;
    return p;
}

// A node that starts a new chunk of lines is made out of line, so the callers of
// new_node save no registers for the call.
[[gnu::noinline]] static Node *node_in_new_chunk(int op, Node *left, Node *right, Symbol *sym) {
    void *p = allocate_line_slow(&function_arena);
    return fill_node(static_cast<Node *>(p), op, left, right, sym);
}

static inline Node *new_node(int op, Node *left, Node *right, Symbol *sym) {
    Arena *a = function_arena;
    if (!line_left(a)) return node_in_new_chunk(op, left, right, sym);
    return fill_node(static_cast<Node *>(take_line(a)), op, left, right, sym);
}

Node *make_node(int op, Node *left, Node *right, Symbol *sym) { return new_node(op, left, right, sym); }

Node *append_root(Node *p) {
    if (!p || p->forest_link) return p;
    if (!forest) p->forest_link = p;
    else {
        p->forest_link = forest->forest_link;
        forest->forest_link = p;
    }
    forest = p;
    return p;
}

// The bucket mixes the operator with the symbol's address; the low bits of an address are
// always zero, so they are shifted out.
static unsigned sharing_bucket(int op, Symbol *sym) {
    if (generic_op(op) == INDIR) return LOAD_CHAIN;
    return (unsigned(op >> 4) ^ unsigned(reinterpret_cast<uintptr_t>(sym) >> 2)) % SHARING_BUCKETS;
}

// Most searches of the table fail; the new node is made and entered out of line, so the
// search keeps no registers and ends in a jump.
static Node *enter_in_bucket(unsigned h, Node *p) {
    p->hash_next = sharing_table[h];
    sharing_table[h] = p;
    sharing_count++;
    return p;
}

[[gnu::noinline]] static Node *enter_shared_node(unsigned h, int op, Node *left, Node *right, Symbol *sym) {
    return enter_in_bucket(h, new_node(op, left, right, sym));
}

Node *shared_node(int op, Node *left, Node *right, Symbol *sym) {
    unsigned h = sharing_bucket(op, sym);
    for (Node *p = sharing_table[h]; p; p = p->hash_next)
        if (p->op == op && p->symbols[0] == sym && p->kids[0] == left && p->kids[1] == right) return p;
    return enter_shared_node(h, op, left, right, sym);
}

// Most statements leave the table empty, and many conversions forget it again.
void forget_all() {
    if (sharing_count == 0) return;
    for (int i = 0; i <= LOAD_CHAIN; i++) sharing_table[i] = nullptr;
    sharing_count = 0;
}

int shared_node_count() { return sharing_count; }

static bool is_address_op(int op) {
    int g = generic_op(op);
    return g == ADDRG || g == ADDRF || g == ADDRL;
}

// A store to a named variable can only change loads of that variable and loads through
// computed addresses; every other load stays valid.
void forget_loads(Node *address) {
    Node **link = &sharing_table[LOAD_CHAIN];
    while (Node *p = *link) {
        bool stale = !is_address_op(p->kids[0]->op) || p->kids[0]->symbols[0] == address->symbols[0];
        if (stale) {
            *link = p->hash_next;
            sharing_count--;
        } else {
            link = &p->hash_next;
        }
    }
}

Node *append_label(int label) {
    Symbol *target = label_symbol(label);
    if (forest && generic_op(forest->op) == LABEL && forest->symbols[0]) {
        alias_labels(target, forest->symbols[0]);
        return forest;
    }
    return append_root(make_node(LABEL + V, nullptr, nullptr, target));
}

Node *jump_node(int label) {
    Symbol *target = label_symbol(label);
    target->ref++;
    return make_node(JUMP + V, shared_node(ADDRG + P, nullptr, nullptr, target), nullptr, nullptr);
}

void remove_root(Node *p) {
    Node *prev = forest;
    if (!prev) internal_error(source_path, "assertion failure at line %d\n", CHECK_REMOVE_ROOT);
    while (prev->forest_link != p) {
        prev = prev->forest_link;
        if (prev == forest) internal_error(source_path, "assertion failure at line %d\n", CHECK_REMOVE_ROOT);
    }
    if (p == prev) forest = nullptr;    // the only root
    else {
        prev->forest_link = p->forest_link;
        if (p == forest) forest = prev;
    }
    p->forest_link = nullptr;
}

// ---------------------------------------------------------------------------------------
// Trees to nodes. The operators that are rare or take much work are converted out of line
// (noinline), so that dag_from_tree saves only the few registers that the common ones need:
// loads, addresses, constants, conversions and arithmetic.

static void check(bool ok, int line) {
    if (!ok) internal_error(source_path, "assertion failure at line %d\n", line);
}

static Node *convert_operand(Tree *tp) { return dag_from_tree(tp, 0, 0); }

static Tree *constant_tree(Type *ty, unsigned value) {
    Tree *p = make_tree(CNST + type_suffix(ty), ty, nullptr, nullptr);
    p->u.v.u = value;
    return p;
}

static int negated_comparison(int op) {
    switch (generic_op(op)) {
    case EQ: return NE + op_suffix(op);
    case NE: return EQ + op_suffix(op);
    case GE: return LT + op_suffix(op);
    case LT: return GE + op_suffix(op);
    case GT: return LE + op_suffix(op);
    default: return GT + op_suffix(op);     // LE
    }
}

// The size of the stored or passed type travels as an integer constant. No node keeps the
// alignment, but it is made a constant too, so the constants table holds what it always has.
static void set_size_symbol(Node *p, Type *ty) {
    p->symbols[0] = int_constant(ty->size);
    int_constant(ty->align);
}

// A constant as a test is a jump or nothing.
[[gnu::noinline]] static Node *constant_test(Tree *tp, int true_label, int false_label) {
    check(tp->op == CNST + I, CHECK_CONSTANT_LABEL);
    if (tp->u.v.i != 0 && true_label) append_root(jump_node(true_label));
    else if (tp->u.v.i == 0 && false_label) append_root(jump_node(false_label));
    return nullptr;
}

// CNST: floating constants live in memory.
static Node *constant_node(Tree *tp, int true_label, int false_label) {
    Type *ty = unqualified(tp->type);
    check(ty->s.sym != nullptr, CHECK_TYPE_NAME);
    if (ty->s.sym->addressed) return dag_from_tree(constant_to_static(tp), true_label, false_label);
    if (!true_label && !false_label) return shared_node(tp->op, nullptr, nullptr, constant(tp->type, tp->u.v));
    return constant_test(tp, true_label, false_label);
}

// ARG: the rest of the list first, so the arguments are pushed last to first.
[[gnu::noinline]] static Node *argument_node(Tree *tp) {
    convert_operand(tp->kids[1]);
    Node *p = make_node(tp->op, convert_operand(tp->kids[0]), nullptr, nullptr);
    set_size_symbol(p, tp->type);
    append_root(p);
    return nullptr;
}

static Node *field_assignment(Tree *tp);

[[gnu::noinline]] static Node *assignment_node(Tree *tp) {
    Tree *target = tp->kids[0];
    if (generic_op(target->op) == FIELD) return field_assignment(tp);
    Node *address = convert_operand(target);
    Node *value = convert_operand(tp->kids[1]);
    if (is_address_op(target->op) && !target->u.sym->computed) forget_loads(address);
    else forget_all();
    Node *p = make_node(tp->op, address, value, nullptr);
    set_size_symbol(p, tp->type);
    append_root(p);
    return value;
}

// A volatile object, or a struct holding one, is loaded afresh at every use.
static bool loads_volatile(Tree *tp) {
    Type *ty = tp->type;
    Type *address_type = tp->kids[0]->type;
    if (address_type && unqualified(address_type)->op == POINTER) ty = unqualified(address_type)->operand;
    if (ty->op == VOLATILE || ty->op == CONST_VOLATILE) return true;
    ty = unqualified(ty);
    return (ty->op == STRUCT || ty->op == UNION) && ty->s.sym && ty->s.sym->u.tag.has_volatile;
}

static Node *load_node(Tree *tp) {
    Node *address = convert_operand(tp->kids[0]);
    if (loads_volatile(tp)) return make_node(tp->op, address, nullptr, nullptr);
    return shared_node(tp->op, address, nullptr, nullptr);
}

[[gnu::noinline]] static Node *call_node(Tree *tp) {
    Type *fty = tp->kids[0]->type;
    check(fty && unqualified(fty)->op == POINTER && unqualified(unqualified(fty)->operand)->op == FUNCTION,
          CHECK_CALL_TYPE);
    Node *function = convert_operand(tp->kids[0]);
    Node *rest = convert_operand(tp->kids[1]);
    Symbol *called = new_record<Symbol>(&function_arena);
    called->type = unqualified(unqualified(fty)->operand);
    Node *p = make_node(tp->op, function, rest, called);
    forget_all();
    append_root(p);
    if (current_function) current_function->u.f.calls++;
    return p;
}

static Node *address_node(Tree *tp) {
    Symbol *sym = tp->u.sym;
    if (generic_op(tp->op) == ADDRL) {
        if (sym->temporary) {
            declare_local(sym);
            release_temporary(sym);
        }
    } else if (sym->scope == LABELS) {
        sym->ref++;
    }
    return shared_node(tp->op, nullptr, nullptr, sym);
}

[[gnu::noinline]] static Node *comparison_node(Tree *tp, int true_label, int false_label) {
    check(!(true_label && false_label), CHECK_ONE_LABEL);
    check(true_label || false_label || error_count > 0, CHECK_ONE_LABEL);
    int op = tp->op, label = true_label;
    if (false_label) {
        op = negated_comparison(op);
        label = false_label;
    }
    Node *left = convert_operand(tp->kids[0]);
    Node *right = convert_operand(tp->kids[1]);
    if (!label) return shared_node(op, left, right, nullptr);   // only after errors
    Symbol *target = label_symbol(label);
    target->ref++;
    return append_root(make_node(op, left, right, target));
}

[[gnu::noinline]] static Node *jump_tree_node(Tree *tp) {
    check(tp->kids[0] != nullptr, CHECK_JUMP_OPERAND);
    append_root(make_node(JUMP + V, convert_operand(tp->kids[0]), nullptr, nullptr));
    forget_all();
    return nullptr;
}

// a && b: a false operand leaves at once, through the false label or past the test.
[[gnu::noinline]] static Node *and_node(Tree *tp, int true_label, int false_label) {
    Node *p;
    if (false_label) {
        dag_from_tree(tp->kids[0], 0, false_label);
        p = dag_from_tree(tp->kids[1], 0, false_label);
    } else {
        int skip = next_label(1);
        dag_from_tree(tp->kids[0], 0, skip);
        dag_from_tree(tp->kids[1], true_label, 0);
        p = append_label(skip);
    }
    forget_all();
    return p;
}

[[gnu::noinline]] static Node *or_node(Tree *tp, int true_label, int false_label) {
    Node *p;
    if (true_label) {
        dag_from_tree(tp->kids[0], true_label, 0);
        p = dag_from_tree(tp->kids[1], true_label, 0);
    } else {
        int skip = next_label(1);
        dag_from_tree(tp->kids[0], skip, 0);
        dag_from_tree(tp->kids[1], 0, false_label);
        p = append_label(skip);
    }
    forget_all();
    return p;
}

// An arm that ends in a label of its own ends where the whole conditional ends, so that
// label becomes the join label.
static void convert_arm(Tree *arm, int join) {
    dag_from_tree(arm, 0, 0);
    if (forest && generic_op(forest->op) == LABEL) {
        alias_labels(forest->symbols[0], label_symbol(join));
        remove_root(forest);
    }
    forget_all();
}

// c ? a : b: each arm assigns the temporary, which is read after the join label.
[[gnu::noinline]] static Node *conditional_node(Tree *tp) {
    Symbol *temporary = tp->u.sym;
    if (temporary) declare_local(temporary);
    forget_all();
    int else_label = next_label(2), join = else_label + 1;
    dag_from_tree(tp->kids[0], 0, else_label);
    forget_all();
    Tree *arms = tp->kids[1];
    if (arms) {
        check(generic_op(arms->op) == RIGHT, CHECK_COND_RIGHT);
        convert_arm(arms->kids[0], join);
        if (arms->kids[1]) {
            append_root(jump_node(join));
            append_label(else_label);
            convert_arm(arms->kids[1], join);
        } else {
            append_label(else_label);
        }
    } else {
        append_label(else_label);
    }
    Node *p = append_label(join);
    forget_all();
    if (!temporary) return p;
    Tree *value = identifier_tree(temporary);
    temporary->ref = 0;
    return dag_from_tree(value, 0, 0);
}

// Is p among the nodes that root reaches?
static bool reaches(Node *root, Node *p) {
    if (!root) return false;
    if (root == p) return true;
    return reaches(root->kids[0], p) || reaches(root->kids[1], p);
}

// The old value of a postfix increment must be loaded before the store: the load becomes
// a root of its own, ahead of the first root that uses it.
static void place_before_users(Node *load) {
    if (load->forest_link) return;
    if (!forest) {
        append_root(load);
        return;
    }
    Node *prev = forest;
    do {
        Node *root = prev->forest_link;
        if (reaches(root, load)) {
            load->forest_link = root;
            prev->forest_link = load;
            return;
        }
        prev = root;
    } while (prev != forest);
    append_root(load);
}

[[gnu::noinline]] static Node *sequence_node(Tree *tp, int true_label, int false_label) {
    Tree *first = tp->kids[0], *second = tp->kids[1];
    if (first && second && generic_op(first->op) == INDIR && generic_op(second->op) == ASGN &&
        second->kids[0] == first->kids[0]) {
        Node *load = convert_operand(first);
        place_before_users(load);
        convert_operand(second);
        return load;
    }
    if (!second) return dag_from_tree(first, true_label, false_label);
    if (first && generic_op(first->op) != CNST) convert_operand(first);
    return dag_from_tree(second, true_label, false_label);
}

// Reading a bit field: shift its top bit to the unit's top, then back down to bit 0; the
// right shift of the unit's type extends the sign or zeros.
[[gnu::noinline]] static Node *field_node(Tree *tp, int true_label, int false_label) {
    Field *f = tp->u.field;
    Tree *unit = tp->kids[0];
    Type *ty = unit->type;
    int unit_bits = 8 * ty->size, width = f->bit_end - f->lsb;
    int suffix = unqualified(ty)->op == UNSIGNED ? U : I;
    Tree *up = make_tree(LSH + suffix, ty, unit, constant_tree(int_type, unsigned(unit_bits - f->bit_end)));
    Tree *down = make_tree(RSH + suffix, ty, up, constant_tree(int_type, unsigned(unit_bits - width)));
    return dag_from_tree(down, true_label, false_label);
}

// The stored unit: the other bits of the unit kept, the field's bits from the value.
static Tree *merged_unit(Tree *unit, Field *f, Tree *value) {
    int width = f->bit_end - f->lsb;
    unsigned ones = width >= 32 ? ~0u : (1u << width) - 1;
    unsigned mask = ones << f->lsb;
    Tree *old = convert(unit, unsigned_type);
    if (generic_op(value->op) == CNST && value->u.v.u == 0)
        return simplify(BAND + U, unsigned_type, old, constant_tree(unsigned_type, ~mask));
    if (generic_op(value->op) == CNST && (value->u.v.u & ones) == ones)
        return simplify(BOR + U, unsigned_type, old, constant_tree(unsigned_type, mask));
    Tree *kept = simplify(BAND + U, unsigned_type, old, constant_tree(unsigned_type, ~mask));
    Tree *shifted = simplify(LSH + U, unsigned_type, convert(value, unsigned_type),
                             constant_tree(int_type, unsigned(f->lsb)));
    Tree *bits = simplify(BAND + U, unsigned_type, shifted, constant_tree(unsigned_type, mask));
    return simplify(BOR + U, unsigned_type, kept, bits);
}

static Node *field_assignment(Tree *tp) {
    Tree *field = tp->kids[0];
    Tree *unit = field->kids[0];
    check(unit && generic_op(unit->op) == INDIR, CHECK_FIELD_UNIT);
    Field *f = field->u.field;
    forget_all();
    Node *address = convert_operand(unit->kids[0]);
    Tree *stored = tp->kids[1];
    if (f->bit_end - f->lsb < 8 * unit->type->size) stored = merged_unit(unit, f, stored);
    Node *p = make_node(ASGN + op_suffix(unit->op), address, convert_operand(stored), nullptr);
    set_size_symbol(p, unit->type);
    append_root(p);
    Node *value = convert_operand(tp->kids[1]);
    forget_all();
    return value;
}

static bool takes_labels(int op) {
    switch (generic_op(op)) {
    case CNST: case AND: case OR: case NOT: case RIGHT: case FIELD:
    case EQ: case GE: case GT: case LE: case LT: case NE:
        return true;
    default:
        return false;
    }
}

// A generic operator's number, 1 to 43: switches on it jump through one table, where a
// switch on the operator codes, which step by 16, becomes a tree of comparisons.
static constexpr int op_number(int op) { return op >> 4; }

// The node made for a tree is kept on it, so a tree reached again gives the same node.
static inline Node *converted(Tree *tp, Node *p) {
    tp->node = p;
    return p;
}

// Part of dag_from_tree, kept apart for reading: the common operators convert in one call.
// The operands of && and || and the operand of ! are converted afresh with the labels of
// each occurrence, so no node is kept for them; an argument gives no node.
[[gnu::always_inline]] static inline Node *convert_by_operator(Tree *tp, int true_label, int false_label) {
    switch (op_number(tp->op)) {
    case op_number(CNST): return converted(tp, constant_node(tp, true_label, false_label));
    case op_number(ARG): return argument_node(tp);
    case op_number(ASGN): return converted(tp, assignment_node(tp));
    case op_number(INDIR): return converted(tp, load_node(tp));
    case op_number(CVC): case op_number(CVD): case op_number(CVF): case op_number(CVI): case op_number(CVP):
    case op_number(CVS): case op_number(CVU): case op_number(NEG): case op_number(BCOM):
        return converted(tp, shared_node(tp->op, convert_operand(tp->kids[0]), nullptr, nullptr));
    case op_number(ADD): case op_number(SUB): case op_number(LSH): case op_number(MOD): case op_number(RSH):
    case op_number(BAND): case op_number(BOR): case op_number(BXOR): case op_number(DIV): case op_number(MUL): {
        Node *left = convert_operand(tp->kids[0]);
        return converted(tp, shared_node(tp->op, left, convert_operand(tp->kids[1]), nullptr));
    }
    case op_number(CALL): return converted(tp, call_node(tp));
    case op_number(RET):
        return converted(tp, append_root(make_node(tp->op, convert_operand(tp->kids[0]), nullptr, nullptr)));
    case op_number(ADDRG): case op_number(ADDRF): case op_number(ADDRL): return converted(tp, address_node(tp));
    case op_number(EQ): case op_number(GE): case op_number(GT): case op_number(LE): case op_number(LT):
    case op_number(NE):
        return converted(tp, comparison_node(tp, true_label, false_label));
    case op_number(JUMP): return converted(tp, jump_tree_node(tp));
    case op_number(AND): return and_node(tp, true_label, false_label);
    case op_number(OR): return or_node(tp, true_label, false_label);
    case op_number(NOT): return dag_from_tree(tp->kids[0], false_label, true_label);
    case op_number(COND): return converted(tp, conditional_node(tp));
    case op_number(RIGHT): return converted(tp, sequence_node(tp, true_label, false_label));
    case op_number(FIELD): return converted(tp, field_node(tp, true_label, false_label));
    default: internal_error(source_path, "assertion failure at line %d\n", CHECK_OPERATOR);
    }
}

Node *dag_from_tree(Tree *tp, int true_label, int false_label) {
    if (!tp) return nullptr;
    if (tp->node) return tp->node;
    check((true_label | false_label) == 0 || takes_labels(tp->op), CHECK_NO_LABELS);
    return convert_by_operator(tp, true_label, false_label);
}

void tree_to_code(Tree *tp, int true_label, int false_label) {
    dag_from_tree(tp, true_label, false_label);
    if (forest) {
        forget_all();
        CodeEntry *e = new_code_entry(Evaluate);
        e->u.forest = forest->forest_link;
        forest->forest_link = nullptr;
        forest = nullptr;
    }
    drop_temporaries(REGISTER, 0);
    forget_all();
    reset_tree_pool();
}

// ---------------------------------------------------------------------------------------
// The code list.

// The walks pass over every entry of a function, so an entry is made only as large as its
// kind needs: most are source points and forests, a third or half of the largest kinds.
static constexpr size_t entry_header = offsetof(CodeEntry, u);
static const uint8_t entry_sizes[] = {
    entry_header + sizeof CodeEntry::u.block,       // BlockOpen
    entry_header,                                   // BlockClose
    entry_header + sizeof CodeEntry::u.local,       // LocalVar
    entry_header + sizeof CodeEntry::u.address,     // AddressOf
    entry_header + sizeof CodeEntry::u.point,       // SourcePoint
    entry_header + sizeof CodeEntry::u.forest,      // LabelMark
    entry_header,                                   // ListStart
    entry_header + sizeof CodeEntry::u.asm_line,    // AsmLine
    entry_header + sizeof CodeEntry::u.forest,      // Evaluate
    entry_header + sizeof CodeEntry::u.forest,      // Transfer
    entry_header + sizeof CodeEntry::u.table,       // JumpTable
};
static_assert(sizeof entry_sizes == JumpTable + 1, "one size for every kind of entry");

CodeEntry *new_code_entry(int kind) {
    if (kind > LabelMark) {
        CodeEntry *e = code_tail;
        while (e->kind < LabelMark) e = e->prev;
        if (e->kind == Transfer) warning("unreachable code\n");
    }
    size_t size = entry_sizes[kind];
    CodeEntry *e = static_cast<CodeEntry *>(allocate(size, &function_arena));
    e->kind = kind;
    e->prev = code_tail;
    e->next = nullptr;
    switch (size - entry_header) {     // the common sizes are cleared with one or two stores
    case 0: break;
    case 8: memset(static_cast<void *>(&e->u), 0, 8); break;
    case 16: memset(static_cast<void *>(&e->u), 0, 16); break;
    default: memset(static_cast<void *>(&e->u), 0, size - entry_header); break;
    }
    code_tail->next = e;
    code_tail = e;
    return e;
}

void reset_code_list() {
    code_list.next = nullptr;
    code_tail = &code_list;
    innermost_block = nullptr;
}

void declare_local(Symbol *p) {
    if (p->defined) return;
    CodeEntry *e = new_code_entry(LocalVar);
    e->u.local = p;
    p->defined = 1;
    p->scope = uint16_t(level);
}

// The parameters that the body sees in another class or type than the caller passed are
// copied or converted at the function's start, right after its first source point.
static void convert_parameters(Symbol **caller, Symbol **callee) {
    CodeEntry *first = code_list.next ? code_list.next : &code_list;
    CodeEntry *rest = first->next, *last = code_tail;
    first->next = nullptr;
    code_tail = first;
    for (int i = 0; caller && callee && caller[i] && callee[i]; i++) {
        Symbol *from = caller[i], *to = callee[i];
        if (from->sclass != to->sclass || from->type != to->type)
            tree_to_code(build_assignment(ASGN, identifier_tree(to), identifier_tree(from)), 0, 0);
        if (debug_level) switch_segment(1);
    }
    if (rest) {
        code_tail->next = rest;
        rest->prev = code_tail;
        code_tail = last;
    }
}

// Each branch, jump and label names the label that it finally stands for.
static void resolve_labels(Node *root) {
    for (; root; root = root->forest_link) {
        switch (generic_op(root->op)) {
        case EQ: case GE: case GT: case LE: case LT: case NE: case LABEL:
            check(root->symbols[0] != nullptr, CHECK_BRANCH_LABEL);
            root->symbols[0] = root->symbols[0]->u.l.equated_to;
            break;
        case JUMP:
            if (root->kids[0] && root->kids[0]->op == ADDRG + P) {
                Node *target = root->kids[0];
                target->symbols[0] = target->symbols[0]->u.l.equated_to;
            }
            break;
        default:
            break;
        }
    }
}

static void prepare_block(CodeEntry *e) {
    e->u.block.enclosing = innermost_block;
    innermost_block = e;
    begin_block(&e->u.block.saved_offset);
    for (Symbol **p = e->u.block.locals; p && *p; p++)
        if ((*p)->ref > 0 || (*p)->referenced || debug_level) declare_frame_local(*p);
}

static void prepare_entry(CodeEntry *e) {
    switch (e->kind) {
    case BlockOpen: prepare_block(e); break;
    case BlockClose:
        check(innermost_block != nullptr, CHECK_LOCAL_BLOCK);
        end_block(&innermost_block->u.block.saved_offset);
        innermost_block = innermost_block->u.block.enclosing;
        break;
    case LocalVar:
        check(innermost_block && e->u.local->scope == innermost_block->u.block.level, CHECK_LOCAL_BLOCK);
        declare_frame_local(e->u.local);
        break;
    case AddressOf: define_address(e->u.address.sym, e->u.address.base, e->u.address.offset); break;
    case SourcePoint: current_pos = e->u.point; break;
    case LabelMark: case Evaluate: case Transfer:
        if (e->u.forest) {
            resolve_labels(e->u.forest);
            e->u.forest = prepare_forest(e->u.forest);
        }
        break;
    case ListStart: case AsmLine: case JumpTable: break;
    default: internal_error(source_path, "assertion failure at line %d\n", CHECK_ENTRY_KIND);
    }
}

void prepare_function_code(Symbol **caller_params, Symbol **callee_params) {
    SourcePos saved = current_pos;
    convert_parameters(caller_params, callee_params);
    forget_all();   // the generator's execution order takes the place of the table's chains
    innermost_block = nullptr;
    for (CodeEntry *e = &code_list; e && error_count <= 0; e = e->next) prepare_entry(e);
    current_pos = saved;
}

// One table word per value from the first case to the last; the default label fills the
// values that have no case.
static void emit_jump_table(CodeEntry *e) {
    define_data_object(e->u.table.table, 1);
    Symbol *default_label = e->u.table.default_label->u.l.equated_to;
    int k = e->u.table.values[0];
    for (int i = 0; i < e->u.table.count; i++) {
        for (; k < e->u.table.values[i]; k++) emit_address(default_label);
        k++;
        emit_address(e->u.table.labels[i]->u.l.equated_to);
    }
}

static void emit_entry(CodeEntry *e) {
    switch (e->kind) {
    case BlockOpen:
        e->u.block.enclosing = innermost_block;
        innermost_block = e;
        if (debug_level) switch_segment(1);
        break;
    case BlockClose:
        // The block's identifier and tag tables would be visited here for debugging
        // output; this generator writes none.
        if (debug_level) switch_segment(1);
        if (innermost_block) innermost_block = innermost_block->u.block.enclosing;
        break;
    case LocalVar:
        if (debug_level) switch_segment(1);
        break;
    case SourcePoint:
        current_pos = e->u.point;
        if (debug_level) switch_segment(1);
        break;
    case LabelMark: case Evaluate: case Transfer:
        if (e->u.forest) emit_forest(e->u.forest);
        break;
    case AsmLine: emit_asm(e->u.asm_line.text, e->u.asm_line.symbols); break;
    case JumpTable: emit_jump_table(e); break;
    default: break;     // AddressOf, ListStart
    }
}

void emit_function_code() {
    SourcePos saved = current_pos;
    innermost_block = nullptr;
    for (CodeEntry *e = &code_list; e && error_count <= 0; e = e->next) emit_entry(e);
    current_pos = saved;
}
