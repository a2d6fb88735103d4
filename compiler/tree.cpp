// Expression trees: the tree pool of 100 records and the per-function arena they spill into,
// the constructor and retyping, and the tree walks that other modules share (the part of an
// expression kept for its side effects, the search for calls, constants placed in memory).
// Owns the pool and its counter; needs the arenas, the symbol tables and the diagnostics.
#include "compiler.h"

#include <cstdint>

static const char *const TREE_SOURCE = "..\\..\\c\\tree";

// Line numbers of this module's internal checks.
enum { CHECK_COND_ARMS = 151, CHECK_KNOWN_OPERATOR = 207 };

Tree tree_pool[TREE_POOL_SIZE];
Tree *tree_pool_free = tree_pool;

// Kept out of line: the pool serves nearly every tree, and a call on make_tree's own path
// would cost that path its registers.
[[gnu::noinline]] Tree *arena_tree(int op, Type *ty, Tree *left, Tree *right) {
    Tree *p = static_cast<Tree *>(allocate(sizeof(Tree), &function_arena));
    p->op = op;
    p->type = ty;
    p->kids[0] = left;
    p->kids[1] = right;
    p->node = nullptr;
    p->u = {};
    return p;
}

void reset_tree_pool() { tree_pool_free = tree_pool; }

int tree_pool_mark() { return int(tree_pool_free - tree_pool); }
void restore_tree_pool(int mark) { tree_pool_free = tree_pool + mark; }

// Trees made here are arena records, so they outlive the pool resets of later statements.
Tree *with_arena_trees(Tree *(*parse)(int), int argument) {
    Tree *saved = tree_pool_free;
    tree_pool_free = tree_pool + TREE_POOL_SIZE;
    Tree *p = parse(argument);
    tree_pool_free = saved;
    return p;
}

// With -g3 or -x the symbols and trees of a function are kept for the listings.
void release_trees() {
    if (debug_level <= 2 && !cross_reference) {
        release_arena(&function_arena);
        reset_temporaries();
    }
    tree_pool_free = tree_pool;
}

Tree *retype_tree(Tree *p, Type *ty) {
    if (p->type == ty) return p;
    Tree *q = make_tree(p->op, ty, p->kids[0], p->kids[1]);
    q->u = p->u;
    return q;
}

// Subtrees are shared (an increment reads and writes its operand), and a chain of them
// shares subtrees of subtrees, so a plain walk could take time exponential in the chain:
// a walk visits each tree once, remembering the trees it has seen in a small table.
enum { SEEN_SLOTS = 4096 };
static Tree *seen_trees[SEEN_SLOTS];
static unsigned seen_walk[SEEN_SLOTS];
static unsigned walk_number;            // the walk being made; slots of other walks are free
static int seen_count;                  // trees remembered in this walk

// Whether p was seen before in this walk; remembers it otherwise. A full table remembers
// no more, and the walk then only loses the saving.
static bool seen_before(Tree *p) {
    unsigned h = unsigned(reinterpret_cast<uintptr_t>(p) >> 4) & (SEEN_SLOTS - 1);
    for (int probes = 0; probes < SEEN_SLOTS; probes++, h = (h + 1) & (SEEN_SLOTS - 1)) {
        if (seen_walk[h] != walk_number) {
            if (seen_count >= SEEN_SLOTS / 2) return false;
            seen_walk[h] = walk_number;
            seen_trees[h] = p;
            seen_count++;
            return false;
        }
        if (seen_trees[h] == p) return true;
    }
    return false;
}

static bool call_below(Tree *p) {
    if (!p || seen_before(p)) return false;
    if (generic_op(p->op) == CALL) return true;
    return call_below(p->kids[0]) || call_below(p->kids[1]);
}

int contains_call(Tree *p) {
    if (!p) return 0;
    if (generic_op(p->op) == CALL) return 1;
    if (!p->kids[0] && !p->kids[1]) return 0;
    if (++walk_number == 0) {   // after a wrap old marks could match: forget them all
        for (unsigned &mark : seen_walk) mark = 0;
        walk_number = 1;
    }
    seen_count = 0;
    return call_below(p);
}

static bool is_volatile(Type *ty) { return ty->op == VOLATILE || ty->op == CONST_VOLATILE; }

// A fetch whose value is unused is dropped; say so when that loses a volatile access.
[[gnu::noinline]] static Tree *fetch_side_effects(Tree *p) {
    if (p->type->size == 0) warning("reference to `%t' elided\n", p->type);
    Type *address_type = unqualified(p->kids[0]->type);
    if (address_type->op == POINTER && is_volatile(address_type->operand))
        warning("reference to `volatile %t' elided\n", p->type);
    return side_effects_only(p->kids[0]);
}

// A conditional whose value is unused needs no temporary: each arm keeps only what it does.
[[gnu::noinline]] static Tree *conditional_side_effects(Tree *p) {
    Tree *arms = p->kids[1];
    ASSERT_AT(arms && generic_op(arms->op) == RIGHT, TREE_SOURCE, CHECK_COND_ARMS);
    for (int i = 0; i < 2; i++) {
        Tree *arm = arms->kids[i];
        if (p->u.sym && arm && generic_op(arm->op) == ASGN)
            arms->kids[i] = side_effects_only(arm->kids[1]);
        else
            arms->kids[i] = side_effects_only(arm);
    }
    if (p->u.sym) {
        release_temporary(p->u.sym);
        p->u.sym = nullptr;
    }
    if (arms->kids[0] || arms->kids[1]) return p;
    return side_effects_only(p->kids[0]);
}

// Both operands are kept, right first, so that their warnings come out in that order.
[[gnu::noinline]] static Tree *operands_side_effects(Tree *p) {
    Tree *right = side_effects_only(p->kids[1]);
    Tree *left = side_effects_only(p->kids[0]);
    if (!left && !right) return nullptr;
    return make_tree(RIGHT, p->type, left, right);
}

[[gnu::noinline]] static Tree *sequence_side_effects(Tree *p) {
    Tree *first = p->kids[0], *second = p->kids[1];
    if (!second) return side_effects_only(first);
    // a struct-valued call: the call stores into its temporary, the fetch is not needed
    if (first && first->op == CALL + B && second->op == INDIR + B) return first;
    // a post-increment: RIGHT(RIGHT(v, store), v) keeps the store alone
    if (first && generic_op(first->op) == RIGHT && first->kids[0] == second) return first->kids[1];
    return operands_side_effects(p);
}

// The right operand of && or || is kept if it does something; else the left alone is.
[[gnu::noinline]] static Tree *logical_side_effects(Tree *p) {
    p->kids[1] = side_effects_only(p->kids[1]);
    return p->kids[1] ? p : side_effects_only(p->kids[0]);
}

// Generic operators are multiples of 16; the switch is on their index, one table jump. The
// operators that take work are handled out of line (noinline), so the frequent ones (stores
// and calls, kept whole) pay for no registers.
static constexpr int index_of(int generic) { return generic >> 4; }

Tree *side_effects_only(Tree *p) {
    if (!p) return nullptr;
    switch (index_of(generic_op(p->op))) {
    case index_of(ARG): case index_of(ASGN): case index_of(CALL): case index_of(JUMP): case index_of(LABEL):
        return p;
    case index_of(CNST): case index_of(ADDRG): case index_of(ADDRF):
        return nullptr;
    case index_of(ADDRL):
        if (p->u.sym->temporary) release_temporary(p->u.sym);
        return nullptr;
    case index_of(INDIR):
        return fetch_side_effects(p);
    case index_of(CVC): case index_of(CVD): case index_of(CVF): case index_of(CVI): case index_of(CVP):
    case index_of(CVS): case index_of(CVU): case index_of(NEG): case index_of(BCOM): case index_of(NOT):
    case index_of(FIELD):
        return side_effects_only(p->kids[0]);
    case index_of(AND): case index_of(OR):
        return logical_side_effects(p);
    case index_of(COND):
        return conditional_side_effects(p);
    case index_of(RIGHT):
        return sequence_side_effects(p);
    case index_of(ADD): case index_of(SUB): case index_of(LSH): case index_of(MOD): case index_of(RSH):
    case index_of(BAND): case index_of(BOR): case index_of(BXOR): case index_of(DIV): case index_of(MUL):
    case index_of(EQ): case index_of(GE): case index_of(GT): case index_of(LE): case index_of(LT):
    case index_of(NE):
        return operands_side_effects(p);
    }
    ASSERT_AT(0, TREE_SOURCE, CHECK_KNOWN_OPERATOR);
    return nullptr;
}

// Each distinct constant gets one static copy per compilation, found through its constant
// symbol.
Tree *constant_to_static(Tree *p) {
    Symbol *c = constant(p->type, p->u.v);
    if (!c->u.c.memory_copy) c->u.c.memory_copy = new_generated_symbol(STATIC, p->type, GLOBAL);
    Symbol *copy = c->u.c.memory_copy;
    if (unqualified(p->type)->op == ARRAY) {
        Tree *address = make_tree(ADDRG + P, array_to_pointer(p->type), nullptr, nullptr);
        address->u.sym = copy;
        return address;
    }
    return identifier_tree(copy);
}
