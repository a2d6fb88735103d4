// Unit tests of the type module: interning, the constructors and their diagnostics,
// compatibility, composite types, member lookup and the two type printers.
#include "support.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace support;

// Interns a literal, because lookup, tag_type, add_member and the name comparisons below all work
// with interned strings. Two equal names are then one pointer, which is why a test can compare
// f->name with text("a") by address.
const char *text(const char *s) { return intern_string(s); }

// Goes through format_string, so a test sees the same "%t" conversion that the diagnostics use.
// The table's type records must outlive the call, but the returned string is a copy of its own.
std::string type_text(Type *t) { return format_string("%t", t); }

// What the action writes on the standard error stream.
std::string stderr_of(const std::function<void()> &action) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// Builds the parameter list in order, since list_append returns the new list each time. A
// void_type after at least one parameter stands for the ellipsis, while a void_type alone stands
// for an empty list, as in f(void). Two calls with equal parameters give two different records, so
// a test that needs identity must keep the result or reuse its s.proto.
Type *prototyped(Type *ret, std::initializer_list<Type *> params) {
    List *list = nullptr;
    for (Type *p : params) list = list_append(p, list);
    return function_from_list(ret, list);
}

// A null prototype means that the parameters are unknown, which is a different type from a
// function declared with (void).
Type *old_style(Type *ret) { return function_returning(ret, nullptr); }

// One member of a struct or union under test. The offset is written by hand and counted in bytes
// from the start of the enclosing type, because no layout code runs here.
struct Member {
    const char *name;       // null: an unnamed struct or union member
    Type *type;
    int offset;
};

// A struct or union as the declaration parser leaves it after layout.
Type *laid_out(int op, const char *tag, std::initializer_list<Member> members, int size) {
    // A null tag makes tag_type generate a name. A named tag that is already defined in the same
    // scope would be reported as a redeclaration, so a test uses each name once per scope.
    Type *t = tag_type(op, tag ? text(tag) : nullptr);
    for (const Member &m : members) {
        Field *f = add_member(m.name ? text(m.name) : nullptr, t, m.type);
        f->offset = m.offset;
        // add_member gives a nameless member a generated decimal name. The null put back here is
        // what marks the member as an unnamed struct or union whose own members are promoted. With
        // the generated name left in place, the lookups would take it for an ordinary named
        // member.
        if (!m.name) f->name = nullptr;
    }
    // A size other than zero is what makes the type complete, so it is set after the last member
    // has been added. Types that were qualified earlier see the new size when they are asked for
    // again through qualify.
    t->size = size;
    t->align = 1;
    // Marks the tag as having a body. From here on, a second tag_type with this name in the same
    // scope is an error instead of a reference to this type.
    t->s.sym->defined = 1;
    return t;
}

// Opens scopes up to a level and closes them again at the end of the test.
struct ScopeAt {
    // The level found on entry, to which the destructor returns. If that level is already at or
    // above the one asked for, no scope is opened and the destructor closes just those the test
    // opened itself.
    int outer;
    explicit ScopeAt(int to) : outer(level) { while (level < to) open_scope(); }
    // Compares levels instead of counting the scopes opened above, so scopes that a test adds with
    // a bare open_scope are closed too. It also runs when a failed ASSERT leaves the test early,
    // which keeps level right for the next test.
    ~ScopeAt() { while (level > outer) close_scope(); }
};

class TypesTest : public FrontEndTest {};

// Whether the tag type t is gone from the table, asked in a scope at the tag's own level, so
// that the record the question makes goes with that scope (a probe tag makes sure it ends
// like a scope that declared tags) and no other test meets it.
static bool tag_type_removed(Type *t) {
    ScopeAt again(t->s.sym->scope);
    tag_type(STRUCT, intern_string("removal_probe"));
    // Interning makes this a membership question: with the same operator, operand, size, align and
    // symbol, make_type returns t itself if t is still in the table and a new record otherwise.
    // The sizes passed are zero, so t has to be a tag type that was never completed.
    return make_type(t->op, nullptr, 0, 0, t->s.sym) != t;
}

// GoogleTest runs suites whose name ends in DeathTest before the others, so the tests that start
// child processes get a suite of their own.
class TypesDeathTest : public TypesTest {};

// ---------------------------------------------------------------------------------------
// The basic types

TEST_F(TypesTest, BasicTypesHaveTheTargetsMetricsNamesAndMarks) {
    struct Row {
        Type *type;
        const char *name;
        // out_of_line is the expected addressed flag of the type's symbol, and suffix is the
        // number type_suffix must return.
        int op, size, align, out_of_line, suffix;
    };
    const Row rows[] = {
        {char_type, "char", CHAR, 1, 1, 0, 3},
        {double_type, "double", DOUBLE, 4, 1, 1, 2},
        {float_type, "float", FLOAT, 4, 1, 1, 1},
        {int_type, "int", INT, 2, 1, 0, 5},
        {long_double_type, "long double", DOUBLE, 4, 1, 1, 2},
        {long_type, "long int", INT, 2, 1, 0, 5},
        {short_type, "short", SHORT, 1, 1, 0, 4},
        {signed_char_type, "signed char", CHAR, 1, 1, 0, 3},
        {unsigned_char_type, "unsigned char", CHAR, 1, 1, 0, 3},
        {unsigned_long_type, "unsigned long int", UNSIGNED, 2, 1, 0, 6},
        {unsigned_short_type, "unsigned short int", SHORT, 1, 1, 0, 4},
        {unsigned_type, "unsigned int", UNSIGNED, 2, 1, 0, 6},
        {void_type, "void", VOID, 0, 0, 0, 8},
    };
    // Collects the records already checked, to prove that all rows are distinct. Operator, size
    // and align can't do this: int and long int are both INT with size 2 and align 1, and have the
    // same suffix. Their symbols tell them apart.
    std::vector<Type *> seen;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.type, nullptr);
        EXPECT_EQ(r.type->op, r.op);
        EXPECT_EQ(r.type->size, r.size);
        EXPECT_EQ(r.type->align, r.align);
        EXPECT_EQ(r.type->operand, nullptr);
        EXPECT_EQ(type_text(r.type), r.name);
        EXPECT_EQ(type_suffix(r.type), r.suffix);
        // The basic types are entered in the tag table under their printed names, so the symbol
        // found there must lead to the type and the type back to the symbol.
        Symbol *p = lookup(text(r.name), tags);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->type, r.type);
        EXPECT_EQ(p->scope, GLOBAL);
        EXPECT_EQ(p->addressed, r.out_of_line);
        EXPECT_EQ(r.type->s.sym, p);
        for (Type *other : seen) EXPECT_NE(other, r.type);
        seen.push_back(r.type);
    }
}

// All pointer types hang on one shared symbol, whose own type stays null because it belongs to no
// single pointer type. The pointee is held in operand, so size and align are the same at any depth
// of indirection.
TEST_F(TypesTest, PointerTypesShareTheTypeNameStarAndTwoBytes) {
    ASSERT_NE(pointer_sym, nullptr);
    EXPECT_EQ(lookup(text("T*"), tags), pointer_sym);
    EXPECT_EQ(pointer_sym->type, nullptr);
    EXPECT_EQ(pointer_sym->addressed, 0);
    EXPECT_EQ(void_ptr_type, pointer_to(void_type));
    Type *p = pointer_to(pointer_to(double_type));
    EXPECT_EQ(p->op, POINTER);
    EXPECT_EQ(p->size, 2);
    EXPECT_EQ(p->align, 1);
    EXPECT_EQ(p->s.sym, pointer_sym);
    EXPECT_EQ(type_text(p), "pointer to pointer to double");
}

// ---------------------------------------------------------------------------------------
// Interning

TEST_F(TypesTest, EqualConstructionsYieldOneRecordExceptIncompleteArrays) {
    EXPECT_EQ(pointer_to(int_type), pointer_to(int_type));
    EXPECT_NE(pointer_to(int_type), pointer_to(long_type));
    EXPECT_NE(pointer_to(char_type), pointer_to(unsigned_char_type));
    EXPECT_EQ(array_of(int_type, 5, 0), array_of(int_type, 5, 0));
    // The alignment is part of the key: both arrays have five int elements, but the second asks
    // for an alignment of 2 instead of the element's 1.
    EXPECT_NE(array_of(int_type, 5, 0), array_of(int_type, 5, 2));
    // An array of unknown size gets a fresh record on each call, so two of them must be compared
    // with types_equal and never by address.
    EXPECT_NE(array_of(int_type, 0, 0), array_of(int_type, 0, 0));
    EXPECT_EQ(old_style(int_type), old_style(int_type));
    EXPECT_EQ(qualify(CONST, int_type), qualify(CONST, int_type));
    // Spells out the key that pointer_to uses: operator, pointee, size 2, align 1 and the shared
    // pointer symbol. Changing one of these in pointer_to alone would split the pointer types into
    // two families.
    EXPECT_EQ(make_type(POINTER, char_type, 2, 1, pointer_sym), pointer_to(char_type));
    // A prototype belongs to the key by identity, not by contents.
    EXPECT_NE(prototyped(int_type, {int_type}), prototyped(int_type, {int_type}));
    Type **proto = prototyped(int_type, {char_type})->s.proto;
    EXPECT_EQ(function_returning(int_type, proto), function_returning(int_type, proto));
}

// A unit of many functions makes the table grow several times: every record made before is
// found again afterwards, and a tag type removed before is not brought back.
TEST_F(TypesTest, RecordsAreFoundAgainAfterTheTableGrows) {
    // Created and removed before the table grows, so that the growth has a removed record to bring
    // back by mistake.
    Type *scoped = nullptr;
    {
        ScopeAt local(LOCAL);
        scoped = tag_type(STRUCT, text("grown_scoped"));
    }
    Type *constant_int = qualify(CONST, int_type);
    std::vector<Type *> functions, arrays;
    // Adds 80000 records that can't be shared: each function has a prototype array of its own and
    // each array a different count. The vectors keep the addresses for the second loop.
    for (int i = 0; i < 40000; i++) {
        functions.push_back(prototyped(int_type, {char_type}));
        arrays.push_back(array_of(char_type, i + 1, 0));
    }
    for (int i = 0; i < 40000; i++) {
        // ASSERT is used so that a broken table stops at the first lost record instead of printing
        // up to 80000 failures.
        ASSERT_EQ(function_returning(int_type, functions[i]->s.proto), functions[i]);
        ASSERT_EQ(array_of(char_type, i + 1, 0), arrays[i]);
    }
    EXPECT_TRUE(tag_type_removed(scoped));
    EXPECT_EQ(qualify(CONST, int_type), constant_int);
}

// ---------------------------------------------------------------------------------------
// Arrays

TEST_F(TypesTest, ArrayOfReportsBadElementsAndRepairsThem) {
    Type *incomplete = tag_type(STRUCT, text("array_elem"));
    struct Row {
        const char *what;
        // The construction is deferred to the loop, because a diagnostic is written while the type
        // is being built and must fall inside the capture for its own row. Building the types in
        // the table would send the messages out before any row is checked.
        std::function<Type *()> build;
        const char *diagnostics;
        const char *result;
        int size;
    };
    // The limit is 2147483647 bytes. With int at 2 bytes, 1073741823 elements take 2147483646 and
    // fit, while one more takes 2147483648 and is cut to a single element of size 2. With 3-byte
    // elements, 715827883 of them take 2147483649, again cut to one. Function elements are
    // replaced by int, so 3 of them take 6 bytes. Void and incomplete elements are kept, and their
    // size of 0 makes the array print as incomplete.
    const Row rows[] = {
        {"function elements become int", [] { return array_of(old_style(char_type), 3, 0); },
         "0: illegal type `array of char function'\n", "array 3 of int", 6},
        {"void elements", [] { return array_of(void_type, 3, 0); },
         "0: illegal type `array of void'\n", "incomplete array of void", 0},
        {"const void elements", [] { return array_of(qualify(CONST, void_type), 2, 0); },
         "0: illegal type `array of const void'\n", "incomplete array of const void", 0},
        {"incomplete struct elements, quietly", [&] { return array_of(incomplete, 2, 0); },
         "", "incomplete array of incomplete struct array_elem defined at 0", 0},
        {"incomplete array elements at global level",
         [] { return array_of(array_of(int_type, 0, 0), 2, 0); }, "",
         "incomplete array of incomplete array of int", 0},
        {"the largest size that fits", [] { return array_of(int_type, 1073741823, 0); }, "",
         "array 1073741823 of int", 2147483646},
        {"one element more is too large", [] { return array_of(int_type, 1073741824, 0); },
         "0: size of `array of int' exceeds 2147483647 bytes\n", "array 1 of int", 2},
        {"a large count of 3-byte elements",
         [] { return array_of(array_of(char_type, 3, 0), 715827883, 0); },
         "0: size of `array of array 3 of char' exceeds 2147483647 bytes\n",
         "array 1,3 of char", 3},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Type *t = nullptr;
        EXPECT_EQ(stderr_of([&] { t = r.build(); }), r.diagnostics);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->op, ARRAY);
        EXPECT_EQ(t->size, r.size);
        EXPECT_EQ(type_text(t), r.result);
    }
}

TEST_F(TypesTest, ArrayOfIncompleteElementsWarnsOnlyWhenStrict) {
    Type *s = tag_type(STRUCT, text("strict_elem"));
    strict_level = 1;
    EXPECT_EQ(stderr_of([&] { array_of(s, 2, 0); }), "");
    // Level 2 turns the otherwise silent case into a warning. Warnings leave error_count alone, as
    // the last check confirms.
    strict_level = 2;
    EXPECT_EQ(stderr_of([&] { array_of(s, 2, 0); }),
              "0: warning: declaring type `array of incomplete struct strict_elem defined at 0' is undefined\n");
    EXPECT_EQ(error_count, 0);
}

TEST_F(TypesTest, ArrayOfIncompleteArrayInsideAFunctionNeedsItsSize) {
    // The table test above builds the same type at global level without a message. Inside a
    // function the inner array must have its size, but the type is still built after the error, so
    // parsing can go on.
    ScopeAt local(LOCAL);
    Type *t = nullptr;
    EXPECT_EQ(stderr_of([&] { t = array_of(array_of(int_type, 0, 0), 2, 0); }),
              "0: missing array size\n");
    EXPECT_EQ(type_text(t), "incomplete array of incomplete array of int");
    EXPECT_EQ(stderr_of([&] { array_of(array_of(int_type, 3, 0), 2, 0); }), "");
}

// An alignment of 0 asks for that of the element type, and any other value is taken as given. For
// void the element's alignment is itself 0, so the result is 0 as well.
TEST_F(TypesTest, ArrayAlignmentDefaultsToTheElements) {
    EXPECT_EQ(array_of(int_type, 4, 0)->align, 1);
    EXPECT_EQ(array_of(int_type, 4, 3)->align, 3);
    EXPECT_EQ(stderr_of([] { EXPECT_EQ(array_of(void_type, 1, 0)->align, 0); }),
              "0: illegal type `array of void'\n");
}

// ---------------------------------------------------------------------------------------
// Qualifiers

TEST_F(TypesTest, RepeatedQualifiersAreReportedAndTheTypeKept) {
    Type *c = qualify(CONST, int_type);
    Type *v = qualify(VOLATILE, int_type);
    // Built from c, yet it holds both qualifiers in one record, so repeating either one has to be
    // noticed inside the combined operator. That is what the last two rows check.
    Type *cv = qualify(VOLATILE, c);
    struct Row {
        int op;
        Type *type;
        const char *diagnostics;
    };
    const Row rows[] = {
        {CONST, c, "0: illegal type `const const int'\n"},
        {VOLATILE, v, "0: illegal type `volatile volatile int'\n"},
        {CONST, cv, "0: illegal type `const const volatile int'\n"},
        {VOLATILE, cv, "0: illegal type `volatile const volatile int'\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.diagnostics);
        Type *t = nullptr;
        EXPECT_EQ(stderr_of([&] { t = qualify(r.op, r.type); }), r.diagnostics);
        // The repair is to return the argument itself, so no record with a doubled qualifier
        // enters the table.
        EXPECT_EQ(t, r.type);
    }
    EXPECT_EQ(error_count, 4);
}

// Both qualifiers together are a single CONST_VOLATILE record directly above the plain type,
// whichever was applied first. Without this, the two orders would give different records for the
// same C type, and comparing by address would fail.
TEST_F(TypesTest, ConstAndVolatileCombineIntoOneRecord) {
    Type *cv = qualify(VOLATILE, qualify(CONST, unsigned_char_type));
    EXPECT_EQ(cv->op, CONST_VOLATILE);
    EXPECT_EQ(cv->operand, unsigned_char_type);
    EXPECT_EQ(cv->size, 1);
    EXPECT_EQ(qualify(CONST, qualify(VOLATILE, unsigned_char_type)), cv);
    EXPECT_EQ(unqualified(cv), unsigned_char_type);
    EXPECT_EQ(type_text(cv), "const volatile unsigned char");
    EXPECT_EQ(type_suffix(cv), 3);
}

// C has no qualified arrays, so the qualifier travels down through both dimensions and ends up on
// short. The arrays are rebuilt around const short through the normal constructors, which is why
// the result is the very record that direct construction gives. The size stays 2 * 3 * 1 = 6.
TEST_F(TypesTest, QualifyingAnArrayQualifiesItsElements) {
    Type *a = array_of(array_of(short_type, 3, 0), 2, 0);
    Type *q = qualify(CONST, a);
    EXPECT_EQ(q->op, ARRAY);
    EXPECT_EQ(q->size, 6);
    EXPECT_EQ(q->operand->op, ARRAY);
    EXPECT_EQ(q->operand->operand, qualify(CONST, short_type));
    EXPECT_EQ(q, array_of(array_of(qualify(CONST, short_type), 3, 0), 2, 0));
    EXPECT_EQ(type_text(q), "array 2,3 of const short");
}

TEST_F(TypesTest, QualifyingAFunctionIsIgnoredWithAWarning) {
    Type *f = old_style(int_type);
    Type *t = nullptr;
    EXPECT_EQ(stderr_of([&] { t = qualify(CONST, f); }), "0: warning: qualified function type ignored\n");
    // The function type comes back unchanged, so a caller can go on using the result without a
    // special case.
    EXPECT_EQ(t, f);
    EXPECT_EQ(error_count, 0);
}

TEST_F(TypesTest, QualifiedIncompleteStructFollowsItsCompletion) {
    ScopeAt params(PARAM);  // named tags that a repeated run must not find again
    Type *s = tag_type(STRUCT, text("later"));
    // The const record is made while the struct still has size 0 and takes that size over. The
    // rest of the test shows that it doesn't stay stale.
    Type *c = qualify(CONST, s);
    EXPECT_EQ(c->size, 0);
    EXPECT_EQ(type_text(c), "const incomplete struct later defined at 0");
    s->size = 5;    // the body has been laid out
    s->align = 1;
    // The second request must find the old record although the size of s has changed since, and it
    // must leave c with the new size and align. If the old size took part in the match, pointers
    // made to the first const type would point to a different type from the completed one.
    EXPECT_EQ(qualify(CONST, s), c);
    EXPECT_EQ(c->size, 5);
    EXPECT_EQ(c->align, 1);
    EXPECT_EQ(type_text(c), "const struct later");
}

// ---------------------------------------------------------------------------------------
// Tags

TEST_F(TypesTest, AnonymousTagsGetGeneratedDecimalNames) {
    Type *a = tag_type(STRUCT, "");
    Type *b = tag_type(UNION, nullptr);
    EXPECT_NE(a, b);
    for (Type *t : {a, b}) {
        const char *name = t->s.sym->name;
        ASSERT_NE(name, nullptr);
        // Generated names consist of decimal digits and don't begin with 0. A C identifier can't
        // begin with a digit, so such a name never meets a tag from the source, and its first
        // character is enough to tell the two kinds apart.
        EXPECT_GE(name[0], '1');
        EXPECT_LE(name[0], '9');
        EXPECT_EQ(std::string(name).find_first_not_of("0123456789"), std::string::npos) << name;
        EXPECT_EQ(name, intern_string(name));
        EXPECT_EQ(t->size, 0);
        EXPECT_EQ(t->operand, nullptr);
    }
    EXPECT_EQ(a->op, STRUCT);
    EXPECT_EQ(b->op, UNION);
    EXPECT_NE(a->s.sym->name, b->s.sym->name);
}

TEST_F(TypesTest, TagsAreReusedUntilDefinedAndRedeclaredOtherwise) {
    ScopeAt params(PARAM);  // named tags that a repeated run must not find again
    current_pos = SourcePos{text("x.c"), 2, 4};
    Type *node = tag_type(STRUCT, text("node"));
    EXPECT_EQ(node->s.sym->decl_pos.y, 4);
    EXPECT_EQ(node->s.sym->scope, PARAM);
    EXPECT_EQ(type_text(node), "incomplete struct node defined at x.c:4");
    EXPECT_EQ(max_tag_level, PARAM);
    current_pos = SourcePos{};
    // The same name, kind and scope without a body yet is a plain reference, so the existing
    // record comes back.
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(tag_type(STRUCT, text("node")), node); }), "");

    Type *other = nullptr;
    // The same name with another kind is an error, but tag_type still returns a new union so that
    // the declaration can be processed further.
    EXPECT_EQ(stderr_of([&] { other = tag_type(UNION, text("node")); }), "0: redeclaration of `node'\n");
    EXPECT_NE(other, node);
    EXPECT_EQ(other->op, UNION);

    Type *done = laid_out(STRUCT, "done", {{"a", int_type, 0}}, 2);
    Type *again = nullptr;
    // laid_out has marked the tag as defined, so even the same kind now counts as a redeclaration.
    // The new record replaces the old one in lookups, while pointers to the old one stay as they
    // were.
    EXPECT_EQ(stderr_of([&] { again = tag_type(STRUCT, text("done")); }), "0: redeclaration of `done'\n");
    EXPECT_NE(again, done);
    EXPECT_EQ(lookup(text("done"), tags)->type, again);
    EXPECT_EQ(error_count, 2);
}

TEST_F(TypesTest, InnerScopesShadowTagsAndTheBodySeesParameterTags) {
    Type *outer = tag_type(STRUCT, text("shadowed"));
    ScopeAt params(PARAM);
    Type *inner = nullptr;
    EXPECT_EQ(stderr_of([&] { inner = tag_type(STRUCT, text("shadowed")); }), "");
    EXPECT_NE(inner, outer);
    EXPECT_EQ(inner->s.sym->scope, PARAM);
    EXPECT_EQ(max_tag_level, PARAM);
    // One level past PARAM is the outermost block of the function body. A tag declared among the
    // parameters is treated there as declared in the same scope, so the inner type is found again.
    // One level deeper the usual shadowing returns and a new type is made. The two scopes opened
    // here are closed by the ScopeAt above.
    open_scope();
    EXPECT_EQ(tag_type(STRUCT, text("shadowed")), inner);
    open_scope();
    EXPECT_NE(tag_type(STRUCT, text("shadowed")), inner);
}

TEST_F(TypesTest, LeavingAScopeRemovesItsTagTypesButNotTheTypesBuiltOnThem) {
    Type *s = nullptr, *ps = nullptr, *f = nullptr;
    Symbol *tag = nullptr;
    {
        ScopeAt local(LOCAL);
        s = tag_type(STRUCT, text("scoped"));
        // The symbol is kept so that the exact key of s can be asked for after its name has gone
        // out of scope.
        tag = s->s.sym;
        ps = pointer_to(s);
        f = prototyped(int_type, {ps});
        EXPECT_EQ(make_type(STRUCT, nullptr, 0, 0, tag), s);
        EXPECT_EQ(max_tag_level, LOCAL);
    }
    EXPECT_EQ(level, GLOBAL);
    EXPECT_LT(max_tag_level, LOCAL);
    // The tag type was taken out of the table, so the same key now yields a new record. The
    // pointer and the function built on it are not tag types and stay: their keys contain the
    // address of s or of the prototype, and both lookups below still find the old records.
    EXPECT_NE(make_type(STRUCT, nullptr, 0, 0, tag), s);
    EXPECT_EQ(pointer_to(s), ps);
    EXPECT_EQ(function_returning(int_type, f->s.proto), f);
    EXPECT_EQ(pointer_to(int_type), pointer_to(int_type));
}

// Leaving an inner scope removes its own tag types only; the enclosing scope's stay until it
// ends too, and the highest level still owning a tag follows.
TEST_F(TypesTest, EachScopeRemovesOnlyItsOwnTagTypes) {
    Type *outer = nullptr, *inner = nullptr;
    {
        ScopeAt local(LOCAL);
        outer = tag_type(STRUCT, text("outer_tag"));
        {
            ScopeAt deeper(LOCAL + 1);
            inner = tag_type(UNION, text("inner_tag"));
            EXPECT_EQ(max_tag_level, LOCAL + 1);
        }
        // After the inner scope ends, max_tag_level must drop to the highest level that still owns
        // a tag, which is the outer scope's. If it dropped further, the outer scope would end
        // without removing its own tags.
        EXPECT_EQ(max_tag_level, LOCAL);
        EXPECT_EQ(make_type(STRUCT, nullptr, 0, 0, outer->s.sym), outer);
        EXPECT_TRUE(tag_type_removed(inner));
    }
    EXPECT_LT(max_tag_level, LOCAL);
    EXPECT_TRUE(tag_type_removed(outer));
    // Asking tag_type_removed opened a scope and declared tags in it, so this checks that the
    // question itself left nothing behind.
    EXPECT_LT(max_tag_level, LOCAL);
}

TEST_F(TypesTest, RemoveTypesDoesNothingAboveTheHighestTagLevel) {
    ScopeAt local(LOCAL);
    Type *s = tag_type(STRUCT, text("kept"));
    int saved = max_tag_level;
    // Set below the level of a tag that really exists, to expose the shortcut: remove_types(LOCAL)
    // compares the levels, sees that LOCAL is above PARAM and leaves the table as it is, so s is
    // still found.
    max_tag_level = PARAM;
    remove_types(LOCAL);
    EXPECT_EQ(max_tag_level, PARAM);
    EXPECT_EQ(make_type(STRUCT, nullptr, 0, 0, s->s.sym), s);
    // Needed before the scope ends. With the lowered value still in place, closing the scope would
    // take the same shortcut and leave the record of s in the table for later tests.
    max_tag_level = saved;
}

// ---------------------------------------------------------------------------------------
// Members

TEST_F(TypesTest, MembersAreAppendedInOrderAndDuplicatesReported) {
    ScopeAt params(PARAM);  // named tags that a repeated run must not find again
    Type *s = tag_type(STRUCT, text("dup"));
    Field *a = add_member(text("a"), s, int_type);
    Field *b = add_member(text("b"), s, char_type);
    Field *again = nullptr;
    // A duplicate is reported but still appended, so the list mirrors the declaration: a, b, the
    // second a, then the unnamed member. The message names the struct with its place because it
    // has no size yet.
    EXPECT_EQ(stderr_of([&] { again = add_member(text("a"), s, long_type); }),
              "0: duplicate field name `a' in `incomplete struct dup defined at 0'\n");
    Field *unnamed = add_member(nullptr, s, int_type);
    EXPECT_EQ(s->s.sym->u.tag.fields, a);
    EXPECT_EQ(a->link, b);
    EXPECT_EQ(b->link, again);
    EXPECT_EQ(again->link, unnamed);
    EXPECT_EQ(unnamed->link, nullptr);
    EXPECT_EQ(again->type, long_type);
    EXPECT_EQ(again->offset, 0);
    EXPECT_EQ(again->lsb, 0);
    EXPECT_EQ(again->bit_end, 0);
    // add_member returns a generated name here. laid_out is what clears it for unnamed structs and
    // unions.
    ASSERT_NE(unnamed->name, nullptr);
    EXPECT_GE(unnamed->name[0], '1');
    EXPECT_LE(unnamed->name[0], '9');
    // The table of member symbols is made for cross-referencing, which is off in this test. Code
    // that reads it has to expect null.
    EXPECT_EQ(s->s.sym->u.tag.member_table, nullptr);
}

TEST_F(TypesTest, CrossReferenceRecordsMembersAndDirectUsesOnly) {
    ScopeAt params(PARAM);  // named tags that a repeated run must not find again
    // Switched on before the structs are built, because the member table and the declaration
    // positions are recorded as the members are added.
    cross_reference = 1;
    current_pos = SourcePos{nullptr, 0, 7};
    Type *inner = laid_out(STRUCT, nullptr, {{"b", int_type, 0}}, 2);
    Type *outer = laid_out(STRUCT, "xref", {{"a", int_type, 0}, {nullptr, inner, 2}}, 4);
    SymbolTable *members = outer->s.sym->u.tag.member_table;
    ASSERT_NE(members, nullptr);
    Symbol *a = lookup(text("a"), members);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->decl_pos.y, 7);
    current_pos = SourcePos{nullptr, 0, 9};
    EXPECT_NE(find_field(text("a"), outer), nullptr);
    // find_field records a use when the member is found directly in the struct it was asked about.
    // The member b is reached through the unnamed struct, so it is returned but its use list stays
    // empty.
    EXPECT_EQ(list_length(a->use_list), 1);
    EXPECT_NE(find_field(text("b"), outer), nullptr);
    Symbol *b = lookup(text("b"), inner->s.sym->u.tag.member_table);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(list_length(b->use_list), 0);
}

// struct nested { int a; struct { char b; union { int c; char d; }; }; int e; }
class MemberLookupTest : public TypesTest {
protected:
    // The base fixture comes first, and the types are built from the inside out because each
    // struct needs the finished type of its unnamed member. The union takes 2 bytes, its larger
    // member. The middle struct has b at 0 and the union at 1, giving 3. The outer one has a at 0,
    // the middle struct at 2 and e at 5, giving 7.
    void SetUp() override {
        TypesTest::SetUp();
        innermost = laid_out(UNION, nullptr, {{"c", int_type, 0}, {"d", char_type, 0}}, 2);
        middle = laid_out(STRUCT, nullptr, {{"b", char_type, 0}, {nullptr, innermost, 1}}, 3);
        outer = laid_out(STRUCT, nullptr, {{"a", int_type, 0}, {nullptr, middle, 2}, {"e", int_type, 5}}, 7);
    }
    Type *innermost = nullptr, *middle = nullptr, *outer = nullptr;
};

TEST_F(MemberLookupTest, FindFieldLooksThroughUnnamedMembers) {
    struct Row {
        const char *name;
        int offset;
        Type *type;
    };
    const Row rows[] = {{"a", 0, int_type}, {"b", 2, char_type}, {"c", 3, int_type},
                        {"d", 3, char_type}, {"e", 5, int_type}};
    // A qualified struct must give the same answers, since the lookup works on the type below the
    // qualifier.
    for (Type *t : {outer, qualify(CONST, outer)})
        for (const Row &r : rows) {
            SCOPED_TRACE(r.name);
            Field *f = find_field(text(r.name), t);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->name, text(r.name));
            // For a promoted member the offset counts from the outermost struct and is the sum
            // along the path: c lies at 2 + 1 + 0 = 3 and b at 2 + 0 = 2.
            EXPECT_EQ(f->offset, r.offset);
            EXPECT_EQ(f->type, r.type);
        }
    // A direct member needs no adjusted offset, so the field on the struct's own list is returned
    // and not a copy.
    EXPECT_EQ(find_field(text("a"), outer), outer->s.sym->u.tag.fields);
    EXPECT_EQ(find_field(text("missing"), outer), nullptr);
    // The search goes down into unnamed members and never up to the type that contains the one
    // asked about.
    EXPECT_EQ(find_field(text("a"), middle), nullptr);
    // A promoted member keeps its offset within the unnamed member untouched.
    EXPECT_EQ(find_field(text("c"), middle)->offset, 1);
    EXPECT_EQ(find_field(text("c"), innermost)->offset, 0);
}

TEST_F(MemberLookupTest, FindMemberOfTypeFindsUnnamedMembersAtAnyDepth) {
    Field *m = find_member_of_type(outer, middle);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, nullptr);
    EXPECT_EQ(m->offset, 2);
    // A direct hit is again the field from the list itself, here the second member of the outer
    // struct.
    EXPECT_EQ(m, outer->s.sym->u.tag.fields->link);
    // Qualifiers on either argument are ignored in the comparison. The union is found one level
    // down, at 2 + 1 = 3 from the start of the outer struct.
    Field *n = find_member_of_type(qualify(VOLATILE, outer), qualify(CONST, innermost));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, innermost);
    EXPECT_EQ(n->offset, 3);
    // The struct does have members of type int, but they are named, and this search considers
    // unnamed ones.
    EXPECT_EQ(find_member_of_type(outer, int_type), nullptr);
    EXPECT_EQ(find_member_of_type(innermost, middle), nullptr);
}

TEST_F(TypesTest, PromotedNamesReachedTwiceAreAmbiguousUnlessHidden) {
    ScopeAt params(PARAM);  // named tags that a repeated run must not find again
    current_pos = SourcePos{nullptr, 0, 3};
    Type *left = laid_out(STRUCT, nullptr, {{"x", int_type, 0}, {"y", int_type, 2}}, 4);
    Type *right = laid_out(UNION, "right", {{"x", char_type, 0}}, 1);
    const std::string left_text = type_text(left);
    EXPECT_EQ(left_text, "struct defined at 3");

    // The name x arrives from both unnamed members and neither is nearer, so the second one met is
    // reported together with the type it came from. The y of the left struct is reached once and
    // raises nothing.
    Type *clash = laid_out(STRUCT, "clash", {{nullptr, left, 0}, {nullptr, right, 4}}, 5);
    EXPECT_EQ(stderr_of([&] { check_unnamed_members(clash); }),
              "3: ambiguous field `x' of `struct clash' from `union right'\n");

    // A member declared directly in the struct hides the promoted ones of the same name, whatever
    // their number, and it does so even though it comes last in the list.
    Type *hidden = laid_out(STRUCT, "hidden", {{nullptr, left, 0}, {nullptr, right, 4}, {"x", int_type, 5}}, 7);
    EXPECT_EQ(stderr_of([&] { check_unnamed_members(hidden); }), "");

    Type *deep = laid_out(STRUCT, nullptr, {{"y", int_type, 0}}, 2);
    Type *wrapper = laid_out(STRUCT, "wrapper", {{"y", char_type, 0}, {nullptr, deep, 1}}, 3);
    // Both names y are promoted here, one from wrapper and one from the struct inside it, and
    // different depths don't make one hide the other. The const on wrapper must not keep the check
    // from looking inside.
    Type *nested = laid_out(STRUCT, "nested", {{nullptr, qualify(CONST, wrapper), 0}}, 3);
    EXPECT_EQ(stderr_of([&] { check_unnamed_members(nested); }),
              "3: ambiguous field `y' of `struct nested' from `struct defined at 3'\n");
    EXPECT_EQ(error_count, 2);
}

TEST_F(TypesTest, TypedefsAreDeclaredOncePerScope) {
    ScopeAt local(LOCAL);
    SourcePos where{text("t.c"), 1, 12};
    Symbol *p = define_typedef(text("word"), unsigned_type, where);
    EXPECT_EQ(p->sclass, TYPEDEF);
    EXPECT_EQ(p->type, unsigned_type);
    EXPECT_EQ(p->scope, LOCAL);
    EXPECT_EQ(p->decl_pos.y, 12);
    EXPECT_EQ(p->decl_pos.file, text("t.c"));
    EXPECT_EQ(lookup(text("word"), identifiers), p);
    Symbol *q = nullptr;
    // The second definition in one scope is an error, yet it makes a new symbol that later lookups
    // find. An inner scope may reuse the name without a message, as the end of the test shows.
    EXPECT_EQ(stderr_of([&] { q = define_typedef(text("word"), int_type, where); }),
              "0: redeclaration of `word'\n");
    EXPECT_NE(q, p);
    EXPECT_EQ(lookup(text("word"), identifiers), q);
    open_scope();
    EXPECT_EQ(stderr_of([&] { define_typedef(text("word"), char_type, where); }), "");
}

// ---------------------------------------------------------------------------------------
// Accessors and predicates

TEST_F(TypesTest, AccessorsReturnTheInnerTypeOrReportAndRepair) {
    Type *color = tag_type(ENUM, text("shade"));
    color->operand = unsigned_char_type;    // as the enumerators leave it
    color->size = 1;
    color->align = 1;
    Type *f = old_style(char_type);
    struct Row {
        const char *what;
        std::function<Type *()> call;
        Type *expected;
        const char *diagnostics;
    };
    // A wrong argument is reported and then repaired with the nearest usable type:
    // array_to_pointer takes it as the element type, dereference_type returns it unchanged, and
    // return_type gives int. The enum row differs from the const short row: const short comes back
    // with its qualifier, but a const enum is reduced to its plain representation type, losing
    // both layers.
    const Row rows[] = {
        {"array to pointer", [] { return array_to_pointer(array_of(long_type, 3, 0)); },
         pointer_to(long_type), ""},
        {"array to pointer of a scalar", [] { return array_to_pointer(int_type); },
         pointer_to(int_type), "0: type error: array expected\n"},
        {"dereference", [] { return dereference_type(pointer_to(short_type)); }, short_type, ""},
        {"dereference of a const pointer",
         [] { return dereference_type(qualify(CONST, pointer_to(short_type))); }, short_type, ""},
        {"dereference keeps the pointee's qualifier",
         [] { return dereference_type(pointer_to(qualify(CONST, short_type))); },
         qualify(CONST, short_type), ""},
        {"dereference of a non-pointer", [] { return dereference_type(float_type); }, float_type,
         "0: type error: pointer expected\n"},
        {"dereference to an enum gives its representation",
         [&] { return dereference_type(pointer_to(qualify(CONST, color))); }, unsigned_char_type, ""},
        {"return type", [&] { return return_type(f); }, char_type, ""},
        {"return type of a non-function", [] { return return_type(double_type); }, int_type,
         "0: type error: function expected\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Type *t = nullptr;
        EXPECT_EQ(stderr_of([&] { t = r.call(); }), r.diagnostics);
        EXPECT_EQ(t, r.expected);
    }
}

// An array or a function as the return type is an error, but the function record is still built so
// that the caller has a type to go on with. A pointer to a function is a legal return type.
TEST_F(TypesTest, IllegalReturnTypesAreReportedButBuilt) {
    Type *f = nullptr;
    EXPECT_EQ(stderr_of([&] { f = old_style(array_of(int_type, 2, 0)); }),
              "0: illegal return type `array 2 of int'\n");
    EXPECT_EQ(f->op, FUNCTION);
    EXPECT_EQ(stderr_of([&] { old_style(old_style(int_type)); }),
              "0: illegal return type `int function'\n");
    EXPECT_EQ(stderr_of([&] { old_style(pointer_to(old_style(int_type))); }), "");
}

TEST_F(TypesTest, PrototypesAreRequiredOnlyWhenStrict) {
    Type *with = prototyped(int_type, {int_type});
    Type *without = old_style(int_type);
    struct Row {
        const char *what;
        Type *type;
        // The expected answer at strict level 1. At level 0 the answer is 1 for all rows, a null
        // type included.
        int strict;
    };
    // The strict check follows pointers, arrays, qualifiers and return types until it meets a
    // function without a prototype. One row has a prototype itself but returns a pointer to an
    // old-style function, and that alone makes the answer 0.
    const Row rows[] = {
        {"scalar", int_type, 1},
        {"no type", nullptr, 1},
        {"prototyped function", with, 1},
        {"old-style function", without, 0},
        {"pointer to old-style function", pointer_to(without), 0},
        {"array of pointers to old-style functions", array_of(pointer_to(without), 2, 0), 0},
        {"const pointer to prototyped function", qualify(CONST, pointer_to(with)), 1},
        {"prototyped function returning old-style function pointer",
         prototyped(pointer_to(without), {int_type}), 0},
        {"struct", tag_type(STRUCT, text("proto_s")), 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        strict_level = 0;
        EXPECT_EQ(has_prototype(r.type), 1);
        strict_level = 1;
        EXPECT_EQ(has_prototype(r.type), r.strict);
    }
}

TEST_F(TypesTest, OnlyATrailingVoidAfterAParameterIsAnEllipsis) {
    EXPECT_TRUE(is_variadic(prototyped(int_type, {pointer_to(char_type), void_type})));
    EXPECT_TRUE(is_variadic(prototyped(int_type, {int_type, long_type, void_type})));
    // Alone in the list, void means that the function takes no parameters, so there has to be
    // another parameter before it to make an ellipsis.
    EXPECT_FALSE(is_variadic(prototyped(int_type, {void_type})));
    EXPECT_FALSE(is_variadic(prototyped(int_type, {int_type})));
    EXPECT_FALSE(is_variadic(old_style(int_type)));
    // The test doesn't look through pointers, so a caller with a function pointer has to
    // dereference it first.
    EXPECT_FALSE(is_variadic(pointer_to(prototyped(int_type, {int_type, void_type}))));
}

TEST_F(TypesTest, TypeSuffixesOfDerivedTypes) {
    Type *e = tag_type(ENUM, text("suffix_e"));
    // Structs, unions and arrays share one suffix, and so do pointers and functions. Qualifiers
    // are stripped first, even two of them. The enum has no representation type yet and gets the
    // same suffix as int.
    const std::pair<Type *, int> rows[] = {
        {pointer_to(int_type), 7},
        {old_style(int_type), 7},
        {tag_type(STRUCT, text("suffix_s")), 9},
        {tag_type(UNION, text("suffix_u")), 9},
        {array_of(char_type, 2, 0), 9},
        {e, 5},
        {qualify(VOLATILE, e), 5},
        {qualify(CONST, pointer_to(char_type)), 7},
        {qualify(CONST, qualify(VOLATILE, float_type)), 1},
    };
    for (const auto &r : rows) EXPECT_EQ(type_suffix(r.first), r.second) << type_text(r.first);
}

// ---------------------------------------------------------------------------------------
// Compatibility

TEST_F(TypesTest, TypesEqualFollowsTheCompatibilityRules) {
    // Two separate records on purpose: arrays of unknown size are not shared, so their equality
    // has to come from comparing the structure and not the addresses.
    Type *open = array_of(int_type, 0, 0);
    Type *open2 = array_of(int_type, 0, 0);
    Type *five = array_of(int_type, 5, 0);
    Type *four = array_of(int_type, 4, 0);
    Type *s1 = tag_type(STRUCT, text("eq_a"));
    Type *s2 = tag_type(STRUCT, text("eq_b"));
    struct Row {
        const char *what;
        Type *t1, *t2;
        // With incomplete_ok set, an array of unknown size matches one of known size with the same
        // elements. The flag is handed down through pointers and qualifiers, as the rows with
        // pointers to arrays show, and without it those pairs differ.
        int incomplete_ok, expected;
    };
    const Row rows[] = {
        {"same record", long_type, long_type, 0, 1},
        {"int and long int", int_type, long_type, 1, 0},
        {"char and unsigned char", char_type, unsigned_char_type, 1, 0},
        {"different structs", s1, s2, 1, 0},
        {"incomplete and complete array", open, five, 1, 1},
        {"complete and incomplete array", five, open, 1, 1},
        {"incomplete and complete array, strictly", open, five, 0, 0},
        {"two incomplete arrays", open, open2, 0, 1},
        {"different sizes", four, five, 1, 0},
        {"different elements", array_of(long_type, 5, 0), five, 1, 0},
        {"pointers to compatible arrays", pointer_to(open), pointer_to(five), 1, 1},
        {"pointers to compatible arrays, strictly", pointer_to(open), pointer_to(five), 0, 0},
        {"const and volatile", qualify(CONST, int_type), qualify(VOLATILE, int_type), 1, 0},
        {"const pointers to compatible arrays", qualify(CONST, pointer_to(open)),
         qualify(CONST, pointer_to(five)), 1, 1},
        {"qualified and unqualified", qualify(CONST, int_type), int_type, 1, 0},
        {"pointer and array", pointer_to(int_type), five, 1, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(types_equal(r.t1, r.t2, r.incomplete_ok), r.expected);
    }
}

// A call without a prototype applies the default argument promotions, so the two forms agree when
// no parameter would be changed by them. A char, short, enum or float would arrive as a wider type
// than the prototype says, and an ellipsis can't be matched at all. Qualifiers are dropped before
// a parameter is judged, so const int passes and const char doesn't.
TEST_F(TypesTest, FunctionsWithAndWithoutPrototypeAgreeOnPromotedParameters) {
    Type *e = tag_type(ENUM, text("param_e"));
    Type *none = old_style(int_type);
    struct Row {
        const char *what;
        std::vector<Type *> params;
        int expected;
    };
    const Row rows[] = {
        {"int", {int_type}, 1},
        {"unsigned", {unsigned_type}, 1},
        {"long", {long_type}, 1},
        {"unsigned long", {unsigned_long_type}, 1},
        {"pointer", {pointer_to(char_type)}, 1},
        {"double", {double_type}, 1},
        {"const int", {qualify(CONST, int_type)}, 1},
        {"void list", {void_type}, 1},
        {"two ints", {int_type, int_type}, 1},
        {"char", {char_type}, 0},
        {"unsigned char", {unsigned_char_type}, 0},
        {"short", {short_type}, 0},
        {"unsigned short", {unsigned_short_type}, 0},
        {"enum", {e}, 0},
        {"float", {float_type}, 0},
        {"const char", {qualify(CONST, char_type)}, 0},
        {"ellipsis", {int_type, void_type}, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        List *list = nullptr;
        for (Type *p : r.params) list = list_append(p, list);
        Type *with = function_from_list(int_type, list);
        EXPECT_EQ(types_equal(none, with, 1), r.expected);
        // Either operand may be the one without a prototype, so both orders are checked.
        EXPECT_EQ(types_equal(with, none, 1), r.expected);
    }
}

TEST_F(TypesTest, TwoPrototypesMustMatchElementByElement) {
    struct Row {
        const char *what;
        Type *t1, *t2;
        int expected;
    };
    // Each pair has to be built with separate calls, which gives different prototype arrays, so
    // equal lists are recognised by walking them. The walk must also end at the same place: int
    // against int, int differs by length, and the void that marks an ellipsis doesn't match an
    // int.
    const Row rows[] = {
        {"equal lists", prototyped(int_type, {int_type, char_type}),
         prototyped(int_type, {int_type, char_type}), 1},
        {"qualifiers of parameters do not count", prototyped(int_type, {qualify(CONST, int_type)}),
         prototyped(int_type, {int_type}), 1},
        {"int and long parameters", prototyped(int_type, {int_type}), prototyped(int_type, {long_type}), 0},
        {"different lengths", prototyped(int_type, {int_type}),
         prototyped(int_type, {int_type, int_type}), 0},
        {"ellipsis against a parameter", prototyped(int_type, {int_type, void_type}),
         prototyped(int_type, {int_type, int_type}), 0},
        {"different return types", prototyped(int_type, {int_type}),
         prototyped(unsigned_type, {int_type}), 0},
        {"old-style functions with different returns", old_style(int_type), old_style(char_type), 0},
        {"parameter arrays of unknown size", prototyped(int_type, {pointer_to(array_of(int_type, 0, 0))}),
         prototyped(int_type, {pointer_to(array_of(int_type, 2, 0))}), 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(types_equal(r.t1, r.t2, 1), r.expected);
    }
}

// ---------------------------------------------------------------------------------------
// Composite types

TEST_F(TypesTest, CompositeArraysTakeTheKnownSize) {
    Type *three = array_of(int_type, 3, 0);
    EXPECT_EQ(compose_types(array_of(int_type, 0, 0), three), three);
    EXPECT_EQ(compose_types(three, array_of(int_type, 0, 0)), three);
    // The result can't be compared by address, since an array of unknown size is new on each
    // construction, so its parts are checked instead.
    Type *open = compose_types(array_of(int_type, 0, 0), array_of(int_type, 0, 0));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->op, ARRAY);
    EXPECT_EQ(open->size, 0);
    EXPECT_EQ(open->operand, int_type);
    Type *p = compose_types(pointer_to(array_of(char_type, 0, 0)), pointer_to(array_of(char_type, 8, 0)));
    EXPECT_EQ(p, pointer_to(array_of(char_type, 8, 0)));
    // The qualifiers are taken off, the pointers below are merged and the qualifiers are put back.
    // For const volatile both must return, which is why the result is compared with the full
    // record.
    Type *cv_open = qualify(CONST, qualify(VOLATILE, pointer_to(array_of(int_type, 0, 0))));
    Type *cv_four = qualify(CONST, qualify(VOLATILE, pointer_to(array_of(int_type, 4, 0))));
    EXPECT_EQ(compose_types(cv_open, cv_four), cv_four);
    EXPECT_EQ(compose_types(qualify(CONST, pointer_to(array_of(int_type, 0, 0))),
                            qualify(CONST, pointer_to(array_of(int_type, 4, 0)))),
              qualify(CONST, pointer_to(array_of(int_type, 4, 0))));
}

TEST_F(TypesTest, CompositeFunctionsTakeAndMergePrototypes) {
    Type *with = prototyped(int_type, {int_type});
    Type *none = old_style(int_type);
    // A function without a prototype adds no information, so the composite is the very record that
    // has one, whichever side it is on.
    EXPECT_EQ(compose_types(none, with), with);
    EXPECT_EQ(compose_types(with, none), with);
    EXPECT_EQ(compose_types(none, old_style(int_type)), none);

    Type *c = compose_types(prototyped(int_type, {qualify(CONST, int_type), pointer_to(array_of(char_type, 0, 0))}),
                            prototyped(int_type, {qualify(VOLATILE, int_type), pointer_to(array_of(char_type, 6, 0))}));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->s.proto, nullptr);
    // Parameters are merged one by one. Their qualifiers are united, so const int and volatile int
    // give const volatile int, and the array of unknown size takes the 6 from the other side.
    EXPECT_EQ(c->s.proto[0], qualify(CONST, qualify(VOLATILE, int_type)));
    EXPECT_EQ(c->s.proto[1], pointer_to(array_of(char_type, 6, 0)));
    // The prototype array ends with a null pointer, which code that walks it depends on.
    EXPECT_EQ(c->s.proto[2], nullptr);
    EXPECT_EQ(type_text(c), "int function(const volatile int,pointer to array 6 of char)");

    Type *v = compose_types(prototyped(int_type, {int_type, void_type}), prototyped(int_type, {int_type, void_type}));
    ASSERT_NE(v, nullptr);
    // The closing void_type has to survive the merge, or the composite would lose its ellipsis.
    EXPECT_TRUE(is_variadic(v));
}

TEST_F(TypesTest, IncompatibleTypesHaveNoComposite) {
    struct Row {
        const char *what;
        Type *t1, *t2;
    };
    const Row rows[] = {
        {"int and long", int_type, long_type},
        {"int and pointer", int_type, pointer_to(int_type)},
        {"pointers to different types", pointer_to(int_type), pointer_to(char_type)},
        {"const of different types", qualify(CONST, int_type), qualify(CONST, char_type)},
        {"arrays of different elements", array_of(int_type, 2, 0), array_of(char_type, 2, 0)},
        {"different return types", old_style(int_type), old_style(char_type)},
        {"prototypes of different lengths", prototyped(int_type, {int_type}),
         prototyped(int_type, {int_type, int_type})},
        {"prototypes with different parameters", prototyped(int_type, {int_type}),
         prototyped(int_type, {char_type})},
        {"different structs", tag_type(STRUCT, text("co_a")), tag_type(STRUCT, text("co_b"))},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Null is the answer for types that don't agree, so a caller has to test the result before
        // using it. The failure may lie deep inside, as in the prototypes whose parameters differ.
        EXPECT_EQ(compose_types(r.t1, r.t2), nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// "%t"

TEST_F(TypesTest, PrintTypeWritesTheDiagnosticForm) {
    ScopeAt params(PARAM);  // named tags that a repeated run must not find again
    current_pos = SourcePos{text("x.c"), 0, 4};
    Type *node = tag_type(STRUCT, text("print_node"));
    Type *anon = tag_type(UNION, "");
    Type *e = tag_type(ENUM, text("hue"));
    current_pos = SourcePos{};
    Type *done = laid_out(STRUCT, "print_done", {{"a", int_type, 0}}, 2);
    e->operand = unsigned_char_type;
    e->size = 1;
    e->align = 1;
    struct Row {
        Type *type;
        const char *expected;
    };
    // Sizes of nested arrays are joined with the outermost first, so two arrays of three int print
    // as 2,3. An outer array without a size breaks the chain and the inner one is printed in full.
    // A complete named struct prints its tag alone, while an incomplete or anonymous one adds the
    // place of its declaration, taken from the position set above. A null type prints as void.
    const Row rows[] = {
        {nullptr, "void"},
        {pointer_to(qualify(CONST, char_type)), "pointer to const char"},
        {qualify(CONST, pointer_to(char_type)), "const pointer to char"},
        {array_of(array_of(int_type, 3, 0), 2, 0), "array 2,3 of int"},
        {array_of(array_of(array_of(char_type, 4, 0), 3, 0), 2, 0), "array 2,3,4 of char"},
        {array_of(int_type, 0, 0), "incomplete array of int"},
        {array_of(array_of(int_type, 3, 0), 0, 0), "incomplete array of array 3 of int"},
        {array_of(pointer_to(array_of(int_type, 2, 0)), 5, 0), "array 5 of pointer to array 2 of int"},
        {prototyped(int_type, {pointer_to(char_type), void_type}), "int function(pointer to char,...)"},
        {prototyped(void_type, {void_type}), "void function(void)"},
        {prototyped(long_type, {int_type, unsigned_short_type}), "long int function(int,unsigned short int)"},
        {old_style(pointer_to(long_double_type)), "pointer to long double function"},
        {pointer_to(old_style(int_type)), "pointer to int function"},
        {node, "incomplete struct print_node defined at x.c:4"},
        {done, "struct print_done"},
        {anon, "incomplete union defined at x.c:4"},
        {e, "enum hue"},
        {qualify(CONST, qualify(VOLATILE, done)), "const volatile struct print_done"},
        {qualify(VOLATILE, pointer_to(void_type)), "volatile pointer to void"},
    };
    for (const Row &r : rows) EXPECT_EQ(type_text(r.type), r.expected);
}

TEST_F(TypesTest, AnonymousTagsPrintByTheirTypedefName) {
    current_pos = SourcePos{nullptr, 0, 9};
    Type *anon = laid_out(STRUCT, nullptr, {{"a", int_type, 0}}, 2);
    current_pos = SourcePos{};
    EXPECT_EQ(type_text(anon), "struct defined at 9");
    {
        ScopeAt local(LOCAL);
        // The printer looks for a typedef of this type in the scopes that are open, and prefers
        // its name to the place of declaration. Once the scope ends the name is gone and the first
        // form returns.
        define_typedef(text("point"), anon, current_pos);
        EXPECT_EQ(type_text(anon), "point");
        EXPECT_EQ(type_text(pointer_to(anon)), "pointer to point");
        EXPECT_EQ(type_text(qualify(CONST, anon)), "const point");
    }
    EXPECT_EQ(type_text(anon), "struct defined at 9");
    // Checks that "%t" works inside error too, and that the rest of the format is still printed
    // after it.
    EXPECT_EQ(stderr_of([&] { error("bad `%t'\n", pointer_to(anon)); }), "0: bad `pointer to struct defined at 9'\n");
}

// ---------------------------------------------------------------------------------------
// render_type and the declaration printers

TEST_F(TypesTest, RenderTypeWritesCDeclarations) {
    Type *node = tag_type(STRUCT, text("render_node"));
    struct Row {
        Type *type;
        const char *name;
        const char *expected;
    };
    // The declarator grows outwards from the name. For the first row, f becomes *f, then (*f)
    // because a function suffix binds more tightly than the star, then (*f)(char *, ...), and at
    // last int goes in front. Qualifiers of a pointer follow its star, while those of a basic type
    // come before its name.
    const Row rows[] = {
        {pointer_to(prototyped(int_type, {pointer_to(char_type), void_type})), "f", "int (*f)(char *, ...)"},
        {array_of(pointer_to(char_type), 4, 0), "v", "char *v[4]"},
        {int_type, "x", "int x"},
        {unsigned_long_type, "", "unsigned long int"},
        {pointer_to(int_type), "", "int *"},
        {qualify(CONST, int_type), "c", "const int c"},
        {qualify(CONST, pointer_to(int_type)), "p", "int *const p"},
        {pointer_to(qualify(CONST, char_type)), "s", "const char *s"},
        {qualify(CONST, qualify(VOLATILE, pointer_to(int_type))), "r", "int *const volatile r"},
        {qualify(VOLATILE, qualify(CONST, short_type)), "", "const volatile short"},
        {pointer_to(array_of(int_type, 3, 0)), "a", "int (*a)[3]"},
        {array_of(array_of(int_type, 3, 0), 2, 0), "m", "int m[2][3]"},
        {array_of(int_type, 0, 0), "open", "int open[]"},
        {prototyped(pointer_to(int_type), {void_type}), "g", "int *g(void)"},
        {old_style(double_type), "h", "double h()"},
        {prototyped(void_type, {int_type, pointer_to(old_style(int_type))}), "k", "void k(int, int (*)())"},
        {node, "n", "struct render_node n"},
        {pointer_to(node), "", "struct render_node *"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(stderr_of([&] { EXPECT_STREQ(render_type(r.type, text(r.name)), r.expected); }), "");
    }
    // The result is interned, so equal declarations are one string and no caller has to free it.
    EXPECT_EQ(render_type(int_type, text("x")), intern_string("int x"));
}

TEST_F(TypesTest, RenderTypeUsesTypedefNamesExceptForPointersToChar) {
    ScopeAt local(LOCAL);
    Type *ip = pointer_to(int_type);
    Type *cp = pointer_to(char_type);
    Type *f = old_style(int_type);
    Type *a = array_of(long_type, 8, 0);
    Type *s = laid_out(STRUCT, nullptr, {{"a", int_type, 0}}, 2);
    define_typedef(text("intp"), ip, current_pos);
    define_typedef(text("string"), cp, current_pos);
    define_typedef(text("handler"), f, current_pos);
    define_typedef(text("block"), a, current_pos);
    define_typedef(text("rec"), s, current_pos);
    struct Row {
        Type *type;
        const char *name;
        const char *expected;
    };
    // A typedef found on the way ends the walk, and its name takes the place of the rest of the
    // type. That is why a pointer to intp prints as intp *, and why the const of a const intp
    // comes after the name. A pointer to a function or array keeps its parentheses even when the
    // typedef name makes them unnecessary. A pointer to char is always written out, although
    // string is defined for it here.
    const Row rows[] = {
        {ip, "p", "intp p"},
        {pointer_to(ip), "", "intp *"},
        {cp, "s", "char *s"},
        {pointer_to(f), "h", "handler (*h)"},
        {a, "", "block"},
        {pointer_to(a), "b", "block (*b)"},
        {s, "r", "rec r"},
        {qualify(CONST, ip), "q", "intp const q"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(stderr_of([&] { EXPECT_STREQ(render_type(r.type, text(r.name)), r.expected); }), "");
    }
}

TEST_F(TypesTest, RenderingAnAnonymousTagWarns) {
    Type *anon = tag_type(STRUCT, "");
    // The generated number is not fixed, since it depends on the tags made before, so the expected
    // text is put together from it.
    const char *tag = anon->s.sym->name;
    const char *result = nullptr;
    EXPECT_EQ(stderr_of([&] { result = render_type(pointer_to(anon), text("p")); }),
              "0: warning: unnamed struct in prototype\n");
    EXPECT_EQ(std::string(result), std::string("struct ") + tag + " *p");
    EXPECT_EQ(error_count, 0);
}

TEST_F(TypesTest, PrintDeclarationWritesByStorageClass) {
    struct Row {
        // The storage class decides the word in front: none for AUTO, extern or static for the
        // next two. Typedefs and enumerators write nothing at all, not even a newline.
        int sclass;
        const char *expected;
    };
    const Row rows[] = {
        {AUTO, "char *buffer[10];\n"},
        {EXTERN, "extern char *buffer[10];\n"},
        {STATIC, "static char *buffer[10];\n"},
        {TYPEDEF, ""},
        {ENUM, ""},
    };
    Type *t = array_of(pointer_to(char_type), 10, 0);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.sclass);
        // A zeroed symbol with just a name and a class is enough here, because the type is passed
        // as a separate argument.
        Symbol p{};
        p.name = text("buffer");
        p.sclass = uint8_t(r.sclass);
        EXPECT_EQ(stderr_of([&] { print_declaration(&p, t); }), r.expected);
    }
}

TEST_F(TypesTest, PrintPrototypeGivesOldStyleDefinitionsAPrototype) {
    Symbol c{}, ptr{};
    c.type = char_type;
    ptr.type = pointer_to(int_type);
    // The parameter list is an array of symbols that ends with null, so the array called none is a
    // function without parameters and not a missing list.
    Symbol *two[] = {&c, &ptr, nullptr};
    Symbol *none[] = {nullptr};
    struct Row {
        const char *what;
        Type *type;
        Symbol **parameters;
        const char *expected;
    };
    // For an old-style function the parameter types are read from the symbols, and an empty list
    // is written as (void). A function that has a prototype is printed from its type, so the third
    // row shows int and the ellipsis although the same two symbols are passed.
    const Row rows[] = {
        {"old style with parameters", old_style(long_type), two, "static long int f(char, int *);\n"},
        {"old style without parameters", old_style(int_type), none, "static int f(void);\n"},
        {"prototyped", prototyped(int_type, {int_type, void_type}), two, "static int f(int, ...);\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Symbol f{};
        f.name = text("f");
        f.sclass = STATIC;
        f.type = r.type;
        EXPECT_EQ(stderr_of([&] { print_prototype(&f, r.parameters); }), r.expected);
    }
}

// ---------------------------------------------------------------------------------------
// Internal checks

TEST_F(TypesDeathTest, UnknownOperatorsAreInternalErrors) {
    static Type bogus{}, other{};
    // LONG is not an operator that a type carries: long int has the operator INT. The two records
    // must be different objects, because types_equal accepts one and the same record before it
    // looks at the operator.
    bogus.op = other.op = LONG;
    // The statement runs in a child process, so the exit with code 1 doesn't end the test run. Eq
    // compares the whole error output of the child, so the path and the line number are part of
    // what is checked and any additional message fails the test.
    EXPECT_EXIT(type_suffix(&bogus), testing::ExitedWithCode(1),
                testing::Eq(std::string("0: compiler error in ..\\..\\c\\types--assertion failure at line 347\n")));
    EXPECT_EXIT(types_equal(&bogus, &other, 0),
                testing::ExitedWithCode(1),
                testing::Eq(std::string("0: compiler error in ..\\..\\c\\types--assertion failure at line 392\n")));
    EXPECT_EXIT(type_text(&bogus), testing::ExitedWithCode(1),
                testing::Eq(std::string("0: compiler error in ..\\..\\c\\types--assertion failure at line 608\n")));
}

TEST_F(TypesDeathTest, DeclarationsOfOtherClassesAreInternalErrors) {
    Symbol p{};
    p.name = text("r");
    // REGISTER is outside the five classes that print_declaration accepts in the test above, and
    // reaching it counts as an error of the compiler and not of the source being compiled.
    p.sclass = REGISTER;
    EXPECT_EXIT(print_declaration(&p, int_type), testing::ExitedWithCode(1),
                testing::Eq(std::string("0: compiler error in ..\\..\\c\\types--assertion failure at line 680\n")));
}

}  // namespace
