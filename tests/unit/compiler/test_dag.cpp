// Unit tests of the DAG builder and the code list: sharing within and across statements,
// what assignments forget, volatile loads, postfix increments, constant and logical tests,
// the forest operations and the look-back for unreachable code. Trees are built by hand.
#include "support.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace support;

// A fresh function: empty arena, code list, forest, sharing table and label table.
void start_function() {
    ensure_types();
    // Ends a forest that an earlier test left open while its nodes still exist; the arena release
    // and the list reset below then discard it.
    tree_to_code(nullptr, 0, 0);
    release_arena(&function_arena);
    reset_code_list();
    labels = new_table(nullptr, LABELS);
    level = LOCAL;
    error_count = 0;
}

// The symbol lies in the permanent arena, so it survives start_function, which releases the
// function arena; the bit-field store test makes its variables once and starts a new function for
// each row.
Symbol *variable(const char *name, Type *ty, int scope = GLOBAL) {
    Symbol *p = new_record<Symbol>(&permanent_arena);
    p->name = intern_string(name);
    p->scope = uint16_t(scope);
    p->sclass = scope == GLOBAL ? 0 : AUTO;
    p->type = ty;
    p->asm_name = p->name;
    return p;
}

// The operator is the int load whatever the type of p, so a pointer variable needs an INDIR + P
// made by hand, as in through_p below.
Tree *load(Symbol *p) { return tree(INDIR + I, p->type, address(p)); }

Tree *int_tree(int n) {
    Tree *t = tree(CNST + I, int_type);
    t->u.v.i = n;
    return t;
}

Tree *assign(Symbol *p, Tree *value) { return tree(ASGN + I, p->type, address(p), value); }

// The entries of the code list after the head, and the roots of an entry's forest.
std::vector<CodeEntry *> entries() {
    std::vector<CodeEntry *> v;
    for (CodeEntry *e = code_list.next; e; e = e->next) v.push_back(e);
    return v;
}

// The entry must hold a forest, not a local as LocalVar entries do. The walk ends at a null link:
// the circle built by append_root is open once the forest is on the code list.
std::vector<Node *> roots(CodeEntry *e) {
    std::vector<Node *> v;
    for (Node *p = e->u.forest; p; p = p->forest_link) v.push_back(p);
    return v;
}

class Dag : public testing::Test {
protected:
    void SetUp() override { start_function(); }
};

TEST_F(Dag, EqualSubexpressionsOfOneStatementAreOneNode) {
    Symbol *a = variable("a", int_type), *b = variable("b", int_type), *x = variable("x", int_type);
    Tree *sum1 = tree(ADD + I, int_type, load(a), load(b));
    Tree *sum2 = tree(ADD + I, int_type, load(a), load(b));
    // Each tree_to_code call here makes one entry with its own forest. The two trees for a + b in
    // the first become one node; the same sum in the second is built anew.
    tree_to_code(assign(x, tree(MUL + I, int_type, sum1, sum2)), 0, 0);
    tree_to_code(assign(x, tree(ADD + I, int_type, load(a), load(b))), 0, 0);
    auto list = entries();
    ASSERT_EQ(list.size(), 2u);
    Node *product = roots(list[0])[0]->kids[1];
    EXPECT_EQ(product->kids[0], product->kids[1]);
    EXPECT_EQ(product->kids[0]->use_count, 2);
    Node *later = roots(list[1])[0]->kids[1];
    EXPECT_EQ(later->op, ADD + I);
    EXPECT_NE(later, product->kids[0]);
    EXPECT_EQ(later->use_count, 1);
}

TEST_F(Dag, AssignmentsForgetLoadsThatMayHaveChanged) {
    Symbol *a = variable("a", int_type), *b = variable("b", int_type), *x = variable("x", int_type);
    Symbol *p = variable("p", pointer_to(int_type));
    auto through_p = [&] { return tree(INDIR + I, int_type, tree(INDIR + P, p->type, address(p))); };
    // z = *p; x = a; y = *p; t = b; a = 1; u = a; v = b; in one forest
    dag_from_tree(assign(x, through_p()), 0, 0);
    dag_from_tree(assign(x, load(a)), 0, 0);
    dag_from_tree(assign(x, through_p()), 0, 0);
    dag_from_tree(assign(x, load(b)), 0, 0);
    dag_from_tree(assign(a, int_tree(1)), 0, 0);
    dag_from_tree(assign(x, load(a)), 0, 0);
    dag_from_tree(assign(x, load(b)), 0, 0);
    // dag_from_tree only adds to the open forest; this call closes it and puts it on the code
    // list, where root i is store i above, counted from 0.
    tree_to_code(nullptr, 0, 0);
    auto list = entries();
    ASSERT_EQ(list.size(), 1u);
    auto r = roots(list[0]);
    ASSERT_EQ(r.size(), 7u);
    // The stores to x at r[0] and r[1] might have changed *p, so r[2] must load it again, though
    // not p itself, a named variable they did not touch.
    EXPECT_NE(r[0]->kids[1], r[2]->kids[1]) << "a load through a pointer survived an assignment";
    EXPECT_EQ(r[0]->kids[1]->kids[0], r[2]->kids[1]->kids[0]) << "the pointer variable itself stays loaded";
    EXPECT_NE(r[1]->kids[1], r[5]->kids[1]) << "the load of a survived the assignment to a";
    EXPECT_EQ(r[3]->kids[1], r[6]->kids[1]) << "the load of b did not survive the assignment to a";
}

TEST_F(Dag, VolatileObjectsAreLoadedAtEveryUse) {
    Type *volatile_int = qualify(VOLATILE, int_type);
    Symbol *v = variable("v", volatile_int), *w = variable("w", int_type), *x = variable("x", int_type);
    // The load itself has plain int type, so only the symbol and the address type, a pointer to
    // volatile int, can tell that v is volatile.
    auto load_of = [&](Symbol *s) { return tree(INDIR + I, int_type, address(s)); };
    tree_to_code(assign(x, tree(ADD + I, int_type, load_of(v), load_of(v))), 0, 0);
    tree_to_code(assign(x, tree(ADD + I, int_type, load_of(w), load_of(w))), 0, 0);
    auto list = entries();
    Node *volatile_sum = roots(list[0])[0]->kids[1];
    EXPECT_NE(volatile_sum->kids[0], volatile_sum->kids[1]);
    Node *plain_sum = roots(list[1])[0]->kids[1];
    EXPECT_EQ(plain_sum->kids[0], plain_sum->kids[1]);
}

TEST_F(Dag, PostfixIncrementLoadsTheOldValueFirst) {
    Symbol *i = variable("i", int_type), *x = variable("x", int_type);
    Tree *old = load(i);
    Tree *store = tree(ASGN + I, int_type, old->kids[0], tree(ADD + I, int_type, old, int_tree(1)));
    // The tree of i++: load i, store i + 1, then yield the loaded value. The same tree old stands
    // in all three places and must become a single node.
    Tree *postfix = tree(RIGHT, int_type, tree(RIGHT, int_type, old, store), old);
    tree_to_code(assign(x, postfix), 0, 0);
    auto r = roots(entries()[0]);
    ASSERT_EQ(r.size(), 3u);
    // The load is a root of its own in front of the store; as a mere operand of the assignment to
    // x it could be evaluated after i had changed.
    EXPECT_EQ(r[0]->op, INDIR + I);
    EXPECT_EQ(r[1]->op, ASGN + I);
    EXPECT_EQ(r[1]->kids[0]->symbols[0], i);
    EXPECT_EQ(r[2]->kids[1], r[0]) << "x receives the old value";
    EXPECT_EQ(r[0]->use_count, 2);
}

TEST_F(Dag, ConstantTestsAreAJumpOrNothing) {
    // Label 0 means no label. A constant jumps only if the label for its own truth value is given:
    // 3 with true label 7 jumps, 3 with false label 7 falls through and makes no code.
    struct Row {
        int value, true_label, false_label;
        bool jumps;
    } rows[] = {{3, 7, 0, true}, {0, 0, 7, true}, {3, 0, 7, false}, {0, 7, 0, false}};
    for (const Row &row : rows) {
        start_function();
        tree_to_code(int_tree(row.value), row.true_label, row.false_label);
        auto list = entries();
        if (!row.jumps) {
            EXPECT_TRUE(list.empty()) << row.value;
            continue;
        }
        ASSERT_EQ(list.size(), 1u);
        auto r = roots(list[0]);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0]->op, JUMP + V);
        EXPECT_EQ(r[0]->kids[0]->symbols[0], label_symbol(7));
        EXPECT_EQ(label_symbol(7)->ref, 1);
    }
}

TEST_F(Dag, AndAsAConditionBranchesTwiceOnTheFalseLabel) {
    Symbol *a = variable("a", int_type), *b = variable("b", int_type);
    Tree *test = tree(AND, int_type, tree(NE + I, int_type, load(a), int_tree(0)),
                      tree(NE + I, int_type, load(b), int_tree(0)));
    // With only a false label the code falls through when both tests hold, so a != 0 must become a
    // jump to 9 on a == 0, and likewise for b.
    tree_to_code(test, 0, 9);
    auto r = roots(entries()[0]);
    ASSERT_EQ(r.size(), 2u);
    for (Node *p : r) {
        EXPECT_EQ(p->op, EQ + I) << "the false label negates the comparison";
        EXPECT_EQ(p->symbols[0], label_symbol(9));
    }
    EXPECT_EQ(label_symbol(9)->ref, 2);
}

TEST_F(Dag, NotAndOrSwapAndShareTheLabels) {
    Symbol *a = variable("a", int_type), *b = variable("b", int_type);
    // !(a < 1 || b >= 2) with a false label: both comparisons jump to it when true
    Tree *test = tree(NOT, int_type, tree(OR, int_type, tree(LT + I, int_type, load(a), int_tree(1)),
                                          tree(GE + I, int_type, load(b), int_tree(2))));
    // NOT passes its false label on as the true label of the OR, so LT and GE keep their sense,
    // while the AND test above sees its comparisons negated.
    tree_to_code(test, 0, 4);
    auto r = roots(entries()[0]);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]->op, LT + I);
    EXPECT_EQ(r[1]->op, GE + I);
    EXPECT_EQ(r[0]->symbols[0], label_symbol(4));
    EXPECT_EQ(r[1]->symbols[0], label_symbol(4));
}

TEST_F(Dag, ForgetLoadsKeepsLoadsOfOtherVariables) {
    Symbol *a = variable("a", int_type), *b = variable("b", int_type), *p = variable("p", pointer_to(int_type));
    Node *address_a = shared_node(ADDRG + P, nullptr, nullptr, a);
    Node *address_b = shared_node(ADDRG + P, nullptr, nullptr, b);
    Node *address_p = shared_node(ADDRG + P, nullptr, nullptr, p);
    Node *load_a = shared_node(INDIR + I, address_a, nullptr, nullptr);
    Node *load_b = shared_node(INDIR + I, address_b, nullptr, nullptr);
    Node *pointer = shared_node(INDIR + P, address_p, nullptr, nullptr);
    shared_node(INDIR + I, pointer, nullptr, nullptr);
    // Three addresses, the loads of a, b and p, and the load through p make 7.
    EXPECT_EQ(shared_node_count(), 7);
    forget_loads(address_a);
    EXPECT_EQ(shared_node_count(), 5) << "the load of a and the load through p go";
    EXPECT_EQ(shared_node(INDIR + I, address_b, nullptr, nullptr), load_b);
    EXPECT_NE(shared_node(INDIR + I, address_a, nullptr, nullptr), load_a);
    forget_all();
    EXPECT_EQ(shared_node_count(), 0);
}

TEST_F(Dag, RootsLinkInACircleAndCanBeRemoved) {
    // make_node does not look for an equal node, so three identical RET nodes are three separate
    // roots.
    Node *first = append_root(make_node(RET + V, nullptr, nullptr, nullptr));
    EXPECT_EQ(first->forest_link, first);
    EXPECT_EQ(append_root(first), first) << "a root is appended once";
    Node *second = append_root(make_node(RET + V, nullptr, nullptr, nullptr));
    Node *third = append_root(make_node(RET + V, nullptr, nullptr, nullptr));
    remove_root(third);
    EXPECT_EQ(third->forest_link, nullptr);
    tree_to_code(nullptr, 0, 0);
    auto r = roots(entries()[0]);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], first);
    EXPECT_EQ(r[1], second);
}

TEST_F(Dag, RemovingANodeThatIsNoRootIsAnInternalError) {
    append_root(make_node(RET + V, nullptr, nullptr, nullptr));
    Node *stray = make_node(RET + V, nullptr, nullptr, nullptr);
    // The statement runs in a child process, so its exit does not end the test program. The
    // pattern matches the text ..\..\c\dag, with each backslash escaped for the expression and
    // again for the string, and accepts any line number.
    EXPECT_EXIT(remove_root(stray), testing::ExitedWithCode(1),
                "compiler error in \\.\\.\\\\\\.\\.\\\\c\\\\dag--assertion failure at line [0-9]+");
}

TEST_F(Dag, LabelsGivenToAnOperatorThatTakesNoneAreAnInternalError) {
    Symbol *a = variable("a", int_type);
    EXPECT_EXIT(tree_to_code(tree(ADD + I, int_type, load(a), int_tree(1)), 3, 0), testing::ExitedWithCode(1),
                "compiler error in \\.\\.\\\\\\.\\.\\\\c\\\\dag--assertion failure at line [0-9]+");
}

TEST_F(Dag, CallsAreRootsAndForgetEverything) {
    Type *fty = function_returning(int_type, nullptr);
    Symbol *f = variable("f", fty), *a = variable("a", int_type), *x = variable("x", int_type);
    Tree *call_address = tree(ADDRG + P, pointer_to(fty));
    call_address->u.sym = f;
    // x = a + f() + a: the load of a after the call is a new node
    Tree *sum = tree(ADD + I, int_type, tree(ADD + I, int_type, load(a), tree(CALL + I, int_type, call_address)),
                     load(a));
    tree_to_code(assign(x, sum), 0, 0);
    auto r = roots(entries()[0]);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]->op, CALL + I);
    EXPECT_EQ(r[0]->symbols[0]->type, fty);
    // outer is (a + f()) + a: its kids[0] is the inner sum, with the first load of a and the call,
    // and its kids[1] is the second load. f may have changed a, so the two loads must differ.
    Node *outer = r[1]->kids[1];
    EXPECT_EQ(outer->kids[0]->kids[1], r[0]);
    EXPECT_NE(outer->kids[0]->kids[0], outer->kids[1]);
}

TEST_F(Dag, ArgumentsCarryTheirSizeAndAreConvertedLastFirst) {
    Symbol *a = variable("a", int_type), *b = variable("b", int_type);
    Tree *first = tree(ARG + I, int_type, load(a));
    // Kid 1 links to the argument before it, so the chain starts at b, and the conversion follows
    // it to a before it adds the root for b.
    Tree *second = tree(ARG + I, int_type, load(b), first);
    tree_to_code(second, 0, 0);
    auto r = roots(entries()[0]);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]->kids[0]->kids[0]->symbols[0], a);
    EXPECT_EQ(r[1]->kids[0]->kids[0]->symbols[0], b);
    // The size is that of an int in the target model, 2 bytes.
    EXPECT_EQ(r[0]->symbols[0], int_constant(2));
}

TEST_F(Dag, UnreachableCodeIsCodeAfterAJump) {
    // The look-back passes over source points, block closes and locals to find a Transfer. A label
    // in between makes the code reachable, a JumpTable does not count as a Transfer, and a new
    // SourcePoint is not code, so those rows stay silent.
    struct Row {
        std::vector<int> before;
        int kind;
        bool warns;
    } rows[] = {
        {{Transfer}, Evaluate, true},
        {{Transfer, SourcePoint, BlockClose, LocalVar}, Evaluate, true},
        {{Transfer, LabelMark}, Evaluate, false},
        {{JumpTable}, Evaluate, false},
        {{Transfer}, SourcePoint, false},
        {{Transfer}, AsmLine, true},
        {{}, Transfer, false},
    };
    for (const Row &row : rows) {
        start_function();
        for (int kind : row.before) new_code_entry(kind);
        testing::internal::CaptureStderr();
        new_code_entry(row.kind);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("warning: unreachable code\n") != std::string::npos, row.warns) << said;
    }
    // These look at the list left by the last row, which had nothing before its Transfer.
    EXPECT_EQ(code_tail->kind, Transfer);
    EXPECT_EQ(code_tail->prev, &code_list);
}

TEST_F(Dag, DeclareLocalEntersASymbolOnce) {
    Symbol *t = variable("t", int_type, LOCAL + 1);
    // The declaration happens one level deeper than the one t was made with, so the scope check
    // shows that declare_local sets the scope from level.
    level = LOCAL + 2;
    declare_local(t);
    declare_local(t);
    auto list = entries();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->kind, LocalVar);
    EXPECT_EQ(list[0]->u.local, t);
    EXPECT_EQ(t->scope, LOCAL + 2);
    EXPECT_TRUE(t->defined);
}

TEST_F(Dag, AConditionalValueGoesThroughATemporary) {
    Symbol *a = variable("a", int_type), *b = variable("b", int_type), *c = variable("c", int_type);
    Symbol *x = variable("x", int_type);
    Symbol *t = make_temporary(REGISTER, int_type);
    // Each arm stores into t, and the value of the condition is a load of t after the arms meet.
    // The arms hang under RIGHT as kid 1 of COND, whose u.sym names t.
    Tree *arms = tree(RIGHT, int_type, assign(t, load(b)), assign(t, load(c)));
    Tree *choice = tree(COND, int_type, tree(NE + I, int_type, load(a), int_tree(0)), arms);
    choice->u.sym = t;
    // Asking for no labels returns the number the next request will get, so the test can name the
    // labels made by tree_to_code: first for the else arm, first + 1 for the join.
    int first = next_label(0);
    tree_to_code(assign(x, choice), 0, 0);
    auto list = entries();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->kind, LocalVar);
    EXPECT_EQ(list[0]->u.local, t);
    auto r = roots(list[1]);
    std::vector<int> ops;
    for (Node *p : r) ops.push_back(p->op);
    // In order: if a == 0 jump to first; t = b; jump to first + 1; first: t = c; first + 1: x = t.
    EXPECT_EQ(ops, (std::vector<int>{EQ + I, ASGN + I, JUMP + V, LABEL + V, ASGN + I, LABEL + V, ASGN + I}));
    EXPECT_EQ(r[0]->symbols[0], label_symbol(first));
    EXPECT_EQ(r[2]->kids[0]->symbols[0], label_symbol(first + 1));
    EXPECT_EQ(r[3]->symbols[0], label_symbol(first));
    EXPECT_EQ(r[5]->symbols[0], label_symbol(first + 1));
    EXPECT_EQ(r[6]->kids[1]->op, INDIR + I);
    EXPECT_EQ(r[6]->kids[1]->kids[0]->symbols[0], t) << "x is read from the temporary after the join";
}

TEST_F(Dag, AConditionalWithoutElseArmEndsAtOneLabel) {
    Symbol *a = variable("a", int_type), *b = variable("b", int_type);
    Tree *arms = tree(RIGHT, int_type, assign(b, int_tree(1)), nullptr);
    Tree *choice = tree(COND, int_type, tree(NE + I, int_type, load(a), int_tree(0)), arms);
    int first = next_label(0);
    tree_to_code(choice, 0, 0);
    auto r = roots(entries()[0]);
    ASSERT_EQ(r.size(), 3u) << "the join label follows the else label directly and is merged into it";
    EXPECT_EQ(r[2]->op, LABEL + V);
    EXPECT_EQ(r[2]->symbols[0], label_symbol(first));
}

// The target is a FIELD node over a load of the whole unit, and the test below expects this to
// come out as a store to the unit's own address.
Tree *field_store(Symbol *unit, Field *f, Tree *value) {
    Tree *field = tree(FIELD, int_type, load(unit));
    field->u.field = f;
    return tree(ASGN + I, int_type, field, value);
}

// Walks the nodes as a tree, so a shared node counts once for each path to it. generic_op drops
// the type from op, so BAND matches for any type.
int count_ops(Node *p, int generic) {
    if (!p) return 0;
    return (generic_op(p->op) == generic) + count_ops(p->kids[0], generic) + count_ops(p->kids[1], generic);
}

TEST_F(Dag, StoringAllZerosOrAllOnesIntoABitFieldIsOneMaskOperation) {
    Symbol *s = variable("s", int_type), *v = variable("v", int_type);
    Field f{};
    f.type = int_type;
    // The field is bits 2 to 4, three bits wide, so its mask in place is 7 << 2 = 28.
    f.lsb = 2;
    f.bit_end = 5;
    // Storing 0 only clears the field with one BAND; 7 only sets it with one BOR. 15 has ones in
    // all three bits that fit and so acts like 7. The variable needs a BAND on the old unit, a
    // BAND on the new value and a BOR to join them.
    struct Row {
        int value;      // -1: the variable v
        int bands, bors;
        unsigned mask;
    } rows[] = {
        {0, 1, 0, ~(7u << 2)},
        {7, 0, 1, 7u << 2},
        {15, 0, 1, 7u << 2},
        {-1, 2, 1, 0},
    };
    for (const Row &row : rows) {
        start_function();
        Tree *value = row.value >= 0 ? int_tree(row.value) : load(v);
        tree_to_code(field_store(s, &f, value), 0, 0);
        auto r = roots(entries()[0]);
        ASSERT_EQ(r.size(), 1u);
        Node *stored = r[0]->kids[1];
        EXPECT_EQ(r[0]->op, ASGN + I);
        EXPECT_EQ(r[0]->kids[0]->symbols[0], s);
        EXPECT_EQ(count_ops(stored, BAND), row.bands);
        EXPECT_EQ(count_ops(stored, BOR), row.bors);
        if (row.mask) {
            EXPECT_EQ(stored->kids[1]->symbols[0]->u.c.value.u, row.mask);
        }
    }
}

TEST_F(Dag, ReadingABitFieldShiftsItUpAndDown) {
    Symbol *s = variable("s", int_type), *x = variable("x", int_type);
    Field f{};
    f.type = int_type;
    // The field is bits 3 to 7: shifting up by 8 puts bit 7 at the sign bit 15, and the signed
    // shift down by 11 brings bit 3 to bit 0 and extends the sign.
    f.lsb = 3;
    f.bit_end = 8;
    Tree *field = tree(FIELD, int_type, load(s));
    field->u.field = &f;
    tree_to_code(assign(x, field), 0, 0);
    Node *value = roots(entries()[0])[0]->kids[1];
    ASSERT_EQ(value->op, RSH + I);
    EXPECT_EQ(value->kids[1]->symbols[0], int_constant(11)) << "16 - width 5";
    ASSERT_EQ(value->kids[0]->op, LSH + I);
    EXPECT_EQ(value->kids[0]->kids[1]->symbols[0], int_constant(8)) << "16 - bit_end 8";
}

// Nodes start on cache-line boundaries whatever was allocated between them, in the first
// block and in the blocks the arena grows by, and again once the arena is released; the
// records between them keep their bytes and their 8-byte alignment, and every node's
// fields are as they were made.
TEST_F(Dag, NodesEachLieInOneCacheLine) {
    Symbol *x = variable("x", int_type);
    std::vector<Node *> nodes;
    std::vector<std::pair<char *, size_t>> others;
    for (int i = 0; i < 2000; i++) {
        // Each node is the left kid of the next, so every node but the last has one use, as the
        // check of use_count below expects.
        Node *left = nodes.empty() ? nullptr : nodes.back();
        nodes.push_back(make_node(ADD + I, left, nullptr, x));
        // Sizes run from 8 to 56 bytes in steps of 8, so nodes are requested after records of
        // every such size short of a line.
        size_t n = size_t(8 + 8 * (i % 7));
        char *q = static_cast<char *>(allocate(n, &function_arena));
        // The byte pattern depends on i, so a later node or record that overlaps this one shows in
        // the check below.
        memset(q, i & 0xff, n);
        others.push_back({q, n});
    }
    for (size_t i = 0; i < nodes.size(); i++) {
        Node *p = nodes[i];
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << "node " << i;
        EXPECT_EQ(p->op, ADD + I);
        EXPECT_EQ(p->symbols[0], x);
        EXPECT_EQ(p->kids[0], i ? nodes[i - 1] : nullptr);
        EXPECT_EQ(p->use_count, i + 1 < nodes.size() ? 1 : 0);
        EXPECT_EQ(p->operand_temporary, -1);
    }
    for (size_t i = 0; i < others.size(); i++) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(others[i].first) % 8, 0u) << "record " << i;
        for (size_t k = 0; k < others[i].second; k++)
            ASSERT_EQ(static_cast<unsigned char>(others[i].first[k]), i & 0xff) << "record " << i;
    }
    // a released arena starts its lines afresh in the blocks it gets back
    release_arena(&function_arena);
    char *before = static_cast<char *>(allocate(24, &function_arena));
    Node *after = make_node(CNST + I, nullptr, nullptr, x);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(after) % 64, 0u);
    // The node may lie on either side of the record, but the two must not overlap.
    EXPECT_TRUE(after >= reinterpret_cast<Node *>(before + 24) || reinterpret_cast<char *>(after + 1) <= before);
    EXPECT_EQ(after->op, CNST + I);
}

} // namespace
