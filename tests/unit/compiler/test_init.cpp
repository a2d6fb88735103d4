// Unit tests of initializers and the definition of data: the segment each object is
// defined in, and the trees that constructors build to fill their temporary, which the
// output shows only after code generation.
#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace support;

// Returns null when the name was never declared, so a caller must check the result before reading
// it.
Symbol *global_named(const char *name) { return lookup(intern_string(name), globals); }

struct SegmentCase {
    const char *source;
    const char *name;
    int segment;
};

TEST(Segments, ConstStaticsAreReadOnlyOtherInitializedDataIsNot) {
    // Segment 4 is expected where the object itself is both static and const. In seg8 the const
    // applies to the int pointed to, so the pointer expects 3, while seg7 holds const pointers and
    // expects 4. seg4 and seg9 are const but not static, and expect 3.
    const SegmentCase cases[] = {
        {"int seg1 = 1;", "seg1", 3},
        {"static const int seg2[2] = { 3, 4 };", "seg2", 4},
        {"static const int seg3[2][2] = { 3, 4 };", "seg3", 4},
        {"const int seg4 = 5;", "seg4", 3},
        {"static int seg5 = 7;", "seg5", 3},
        {"static const struct sp { int a; } seg6 = { 6 };", "seg6", 4},
        {"static int * const seg7[1] = { 0 };", "seg7", 4},
        {"static const int *seg8 = 0;", "seg8", 3},
        {"extern const int seg9 = 9;", "seg9", 3},
    };
    for (const SegmentCase &c : cases) {
        EXPECT_EQ(compile(c.source), "") << c.source;
        // The symbols outlive the compile call, which is why they can still be looked up here and
        // after the loop.
        Symbol *p = global_named(c.name);
        ASSERT_NE(p, nullptr) << c.source;
        EXPECT_TRUE(p->defined) << c.source;
        EXPECT_EQ(p->u.segment, c.segment) << c.source;
    }
    EXPECT_EQ(global_named("seg9")->sclass, AUTO);   // an initialized extern is a definition
}

// Reads a constructor's brace list for a temporary of the type.
Tree *construct(Type *ty, const char *braces, Symbol **temporary) {
    input_from_string(intern_string(braces));
    // The parser works from the lookahead token in t, so the opening brace must be read before
    // initialize_temporary runs.
    t = next_token();
    *temporary = make_temporary(AUTO, ty);
    return initialize_temporary(ty, *temporary);
}

// The stores of a constructor's tree, first to last.
std::vector<Tree *> stores_of(Tree *p) {
    std::vector<Tree *> stores;
    // Each RIGHT node holds its latest store in kids[1] and the earlier ones in kids[0], so the
    // walk runs last to first and inserting at the front restores source order. A null tree gives
    // an empty list.
    for (; p; p = p->kids[0]) {
        EXPECT_EQ(p->op, RIGHT);
        EXPECT_EQ(p->type, void_type);
        stores.insert(stores.begin(), p->kids[1]);
    }
    return stores;
}

// The byte offset an address tree names within the temporary.
int offset_in(Tree *address, Symbol *temporary) {
    Symbol *s = address->u.sym;
    // Offset 0 is named by the temporary's own symbol, which has no "+" suffix to parse.
    if (s == temporary) return 0;
    const char *name = s->asm_name;
    std::string base = temporary->asm_name;
    // Any other offset is a symbol named after the temporary plus "+" and a decimal number. With a
    // base of L3, the name L3+2 matches on three characters and the rest parses as 2.
    EXPECT_EQ(std::string(name).compare(0, base.size() + 1, base + "+"), 0) << name;
    return std::stoi(name + base.size() + 1);
}

TEST(Constructors, ValuesBecomeAssignmentsAtTheirOffsetsInOrder) {
    EXPECT_EQ(compile("struct cs1 { char c; int i; }; char cc; int ci;"), "");
    Type *ty = lookup(intern_string("cs1"), tags)->type;
    Symbol *temporary;
    std::vector<Tree *> stores = stores_of(construct(ty, "{ cc, ci + 1 }", &temporary));
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0]->op, ASGN + C);
    EXPECT_EQ(offset_in(stores[0]->kids[0], temporary), 0);
    EXPECT_EQ(stores[1]->op, ASGN + I);
    // The char takes one byte and no padding follows it, so the int starts at 1.
    EXPECT_EQ(offset_in(stores[1]->kids[0], temporary), 1);
    EXPECT_EQ(generic_op(stores[1]->kids[1]->op), ADD);
    EXPECT_EQ(error_count, 0);
}

TEST(Constructors, LongGapsAreCopiedFromTheZeroBlockShortOnesStoredAsBytes) {
    // An int takes two bytes here, so { za } leaves five bytes unset from offset 2 in cs2, but
    // just two, at 2 and 3, in cs3.
    EXPECT_EQ(compile("struct cs2 { int a; char pad[5]; }; struct cs3 { int a; char b[2]; }; int za;"), "");
    Symbol *temporary;
    std::vector<Tree *> stores = stores_of(construct(lookup(intern_string("cs2"), tags)->type, "{ za }", &temporary));
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0]->op, ASGN + I);
    Tree *copy = stores[1];
    EXPECT_EQ(copy->op, ASGN + B);
    EXPECT_EQ(copy->type->size, 5);
    EXPECT_EQ(offset_in(copy->kids[0], temporary), 2);
    ASSERT_EQ(copy->kids[1]->op, INDIR + B);
    Symbol *zero = copy->kids[1]->kids[0]->u.sym;
    EXPECT_EQ(zero->sclass, STATIC);
    EXPECT_TRUE(zero->generated);
    EXPECT_FALSE(zero->defined);             // defined at the end of input
    // The zero block is shared between constructors and may already have grown for a longer gap,
    // so the size is a lower bound.
    EXPECT_GE(zero->type->size, 5);
    EXPECT_EQ(lookup(zero->name, globals), zero);

    stores = stores_of(construct(lookup(intern_string("cs3"), tags)->type, "{ za }", &temporary));
    ASSERT_EQ(stores.size(), 3u);
    // Store 0 is the int; stores 1 and 2 each clear one byte, at offsets 2 and 3.
    for (int i = 1; i < 3; i++) {
        EXPECT_EQ(stores[i]->op, ASGN + C) << i;
        EXPECT_EQ(offset_in(stores[i]->kids[0], temporary), 1 + i) << i;
        EXPECT_EQ(stores[i]->kids[1]->op, CNST + C) << i;
    }

    // a longer gap lengthens the same block
    EXPECT_EQ(compile("struct cs4 { char c; char pad[9]; };"), "");
    stores = stores_of(construct(lookup(intern_string("cs4"), tags)->type, "{ 1 }", &temporary));
    ASSERT_EQ(stores.size(), 2u);
    // The symbol must stay the same one when the block grows, because trees built earlier already
    // point to it.
    EXPECT_EQ(stores[1]->kids[1]->kids[0]->u.sym, zero);
    EXPECT_EQ(zero->type->size, 9);
}

TEST(Constructors, ANestedConstructorRestoresTheOuterOne) {
    EXPECT_EQ(compile("struct in4 { int x; }; struct out4 { int a; struct in4 b; int c; }; int v4;"), "");
    Type *ty = lookup(intern_string("out4"), tags)->type;
    Symbol *temporary;
    std::vector<Tree *> stores = stores_of(construct(ty, "{ 1, (struct in4){ v4 }, 3 }", &temporary));
    // The inner constructor adds no stores of its own to this chain: b is filled by one block
    // copy. The last store landing at 4 within the outer temporary shows that the outer position
    // came back after the inner braces.
    ASSERT_EQ(stores.size(), 3u);
    EXPECT_EQ(offset_in(stores[0]->kids[0], temporary), 0);
    EXPECT_EQ(stores[1]->op, ASGN + B);
    EXPECT_EQ(offset_in(stores[1]->kids[0], temporary), 2);
    EXPECT_EQ(offset_in(stores[2]->kids[0], temporary), 4);
    EXPECT_EQ(error_count, 0);
}

TEST(Constructors, AMissingValueStillTakesItsPlace) {
    EXPECT_EQ(compile("struct cs5 { int a; };"), "");
    Symbol *temporary;
    std::string diagnostics;
    testing::internal::CaptureStderr();
    Tree *tree = construct(lookup(intern_string("cs5"), tags)->type, "{ }", &temporary);
    diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostics.find("illegal expression"), std::string::npos) << diagnostics;
    // the bad value still takes its place, so the temporary's bytes are all assigned
    std::vector<Tree *> stores = stores_of(tree);
    EXPECT_EQ(stores.size(), 1u);
}

}  // namespace
