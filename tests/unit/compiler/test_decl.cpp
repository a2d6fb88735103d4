// Unit tests of the declaration module: the types that specifiers and declarators give the
// declared names, the storage class that redeclarations leave, and the diagnostics of
// specifiers, declarators and redeclarations, and the layout of structs, unions and enums.
// Declarations are compiled from source text.
#include "support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace support;

// Reads the global table as the last compile left it, so it works only after the source that
// declares the name has been compiled. The name is interned first, and the result is null when the
// table has no such name.
Symbol *global_named(const char *name) { return lookup(intern_string(name), globals); }

// One row pairs a source text with the type and size it must give. The expected type is a callable
// because the table is built before its sources are compiled: calling it after compile reads
// short_type, int_type and the like at that moment, not when the table was filled.
struct DeclaredType {
    const char *source;         // declares the global named by name
    const char *name;
    std::function<Type *()> expected;
    // In bytes of the compiled program, not of the machine that runs the tests: char and short
    // take 1, int, long and pointers 2, double and long double 4. So `int a3[2][3]` must give 2 *
    // 3 * 2 = 12, and the open array `double x3[]` gives 0.
    int size;
};

TEST(Declarations, SpecifiersAndDeclaratorsGiveTheirTypes) {
    const DeclaredType cases[] = {
        {"short s1;", "s1", [] { return short_type; }, 1},
        {"short int s2;", "s2", [] { return short_type; }, 1},
        {"unsigned short s3;", "s3", [] { return unsigned_short_type; }, 1},
        {"long l1;", "l1", [] { return long_type; }, 2},
        {"unsigned long int l2;", "l2", [] { return unsigned_long_type; }, 2},
        {"long double d1;", "d1", [] { return long_double_type; }, 4},
        {"char c1;", "c1", [] { return char_type; }, 1},
        {"unsigned char c2;", "c2", [] { return unsigned_char_type; }, 1},
        {"signed char c3;", "c3", [] { return signed_char_type; }, 1},
        {"unsigned u1;", "u1", [] { return unsigned_type; }, 2},
        {"signed i1;", "i1", [] { return int_type; }, 2},
        {"static i2;", "i2", [] { return int_type; }, 2},
        {"const int k1;", "k1", [] { return qualify(CONST, int_type); }, 2},
        {"int *a1[3];", "a1", [] { return array_of(pointer_to(int_type), 3, 0); }, 6},
        {"int (*a2)[3];", "a2", [] { return pointer_to(array_of(int_type, 3, 0)); }, 2},
        {"int a3[2][3];", "a3", [] { return array_of(array_of(int_type, 3, 0), 2, 0); }, 12},
        {"int * const p1;", "p1", [] { return qualify(CONST, pointer_to(int_type)); }, 2},
        {"const char *p2;", "p2", [] { return pointer_to(qualify(CONST, char_type)); }, 2},
        {"char * volatile * p3;", "p3", [] { return pointer_to(qualify(VOLATILE, pointer_to(char_type))); }, 2},
        {"int (*f1)();", "f1", [] { return pointer_to(function_returning(int_type, nullptr)); }, 2},
        {"typedef char T1; T1 *t1;", "t1", [] { return pointer_to(char_type); }, 2},
        {"int x1, *x2;", "x2", [] { return pointer_to(int_type); }, 2},
        {"double x3[];", "x3", [] { return array_of(double_type, 0, 0); }, 0},
    };
    for (const DeclaredType &c : cases) {
        // compile returns the diagnostics as text, so an empty string means the source was
        // accepted without even a warning.
        EXPECT_EQ(compile(c.source), "") << c.source;
        Symbol *p = global_named(c.name);
        // An ASSERT, since the checks below read through the pointer. It leaves the whole test, so
        // the remaining rows are not tried after such a failure.
        ASSERT_NE(p, nullptr) << c.source;
        EXPECT_TRUE(types_equal(p->type, c.expected(), 0)) << c.source << " gives " << format_string("%t", p->type);
        EXPECT_EQ(p->type->size, c.size) << c.source;
    }
}

// Pins the three forms of a parameter list that users of a function type must tell apart: a list
// of types, a lone void, and no list.
TEST(Declarations, PrototypesListTheAdjustedParameterTypes) {
    EXPECT_EQ(compile("int g1(char c, int a[], int h(void), ...);"), "");
    Type *ty = global_named("g1")->type;
    ASSERT_EQ(ty->op, FUNCTION);
    // The list ends with a null pointer and carries no count, so a reader has to stop at the null.
    Type **proto = ty->s.proto;
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto[0], char_type);
    EXPECT_EQ(proto[1], pointer_to(int_type));
    // The qualifiers are stripped before the look at the operator, so this holds whether or not
    // the adjusted function parameter is itself qualified.
    EXPECT_EQ(unqualified(proto[2])->op, POINTER);
    EXPECT_EQ(proto[3], void_type);     // the ellipsis
    EXPECT_EQ(proto[4], nullptr);

    EXPECT_EQ(compile("int g2(void);"), "");
    proto = global_named("g2")->type->s.proto;
    ASSERT_NE(proto, nullptr);
    // The position of void carries the meaning: as the first entry it says that there are no
    // parameters, while after other entries, as in g1 above, it marks the ellipsis.
    EXPECT_EQ(proto[0], void_type);
    EXPECT_EQ(proto[1], nullptr);

    EXPECT_EQ(compile("int g3();"), "");
    // Empty parentheses give a null list, not an empty one. That is what separates `int g3()`,
    // which says nothing of its parameters, from `int g2(void)`.
    EXPECT_EQ(global_named("g3")->type->s.proto, nullptr);
}

TEST(Declarations, BadArraySizeGivesOneElement) {
    std::string diagnostics = compile("int z1[0];");
    EXPECT_NE(diagnostics.find("`0' is an illegal array size\n"), std::string::npos) << diagnostics;
    // The size is repaired after the message, so later code meets a complete type: one int, 1 * 2
    // = 2 bytes.
    EXPECT_EQ(global_named("z1")->type->size, 2);
}

TEST(Declarations, ExternThenStaticWarnsAndStaysStatic) {
    std::string diagnostics = compile("extern int w1; static int w1;");
    EXPECT_NE(diagnostics.find("warning: inconsistent linkage for `w1' previously declared at"), std::string::npos)
        << diagnostics;
    // The later static wins over the earlier extern. The clash is a warning, so the error count
    // checked next has to stay 0.
    EXPECT_EQ(global_named("w1")->sclass, STATIC);
    EXPECT_EQ(error_count, 0);
}

// The reverse order of the test above is legal: an extern after a static takes over the earlier
// linkage, so no text may come out and the class stays STATIC.
TEST(Declarations, StaticThenExternKeepsStaticSilently) {
    EXPECT_EQ(compile("static int w2; extern int w2;"), "");
    EXPECT_EQ(global_named("w2")->sclass, STATIC);
}

// Each source must give a diagnostic that ends in the text (positions vary).
TEST(Declarations, SpecifierAndDeclaratorDiagnostics) {
    struct Diagnosed {
        const char *source;
        const char *message;
        // Separates errors from warnings, which the message text alone would not do for a new row.
        // It is compared with error_count after the compile, so the count has to start afresh for
        // each source: the warning row `int;` follows several rows that raise errors.
        bool is_error;
    };
    const Diagnosed cases[] = {
        {"long long e1;", "invalid use of `long'\n", true},
        {"short double e2;", "invalid type specification\n", true},
        {"unsigned float e3;", "invalid type specification\n", true},
        {"register int e4;", "invalid use of `register'\n", true},
        {"int e5(auto int a);", "invalid use of `auto'\n", true},
        {"int;", "warning: empty declaration\n", false},
        {"int e6; char e6;", "redeclaration of `e6' previously declared at", true},
        {"int e7 = 1; int e7 = 2;", "redefinition of `e7' previously defined at", true},
        {"int e8() = 1;", "illegal initialization for `e8'\n", true},
        {"static int e9[];", "warning: undefined size for static `incomplete array of int e9'\n", false},
        {"int e10(int, void);", "illegal formal parameter types\n", true},
        {"int e13(void, ...);", "illegal formal parameter types\n", true},
        {"int e11(int a, int a);", "duplicate definition for `a' previously declared at", true},
        {"int e12(a, b);", "extraneous specification for formal parameter `a'\n", true},
        {"typedef int T2(void) { return 0; }", "invalid use of `typedef'\n", true},
    };
    for (const Diagnosed &c : cases) {
        std::string diagnostics = compile(c.source);
        // A substring search, because a position comes before the message. Texts that end in a
        // newline also pin the end of the message; those that stop at `previously declared at`
        // leave out the second position that follows.
        EXPECT_NE(diagnostics.find(c.message), std::string::npos) << c.source << " gave: " << diagnostics;
        EXPECT_EQ(error_count > 0, c.is_error) << c.source;
    }
}

TEST(Declarations, EmptyInputWarns) {
    // The whole output is compared here, including the leading 0 that stands where the line number
    // goes.
    EXPECT_EQ(compile(""), "0: warning: empty input file\n");
}

// ---------------------------------------------------------------------------------------
// Struct, union and enum specifiers

Type *tag_named(const char *name) {
    Symbol *p = lookup(intern_string(name), tags);
    // An unknown tag gives null, which the table tests assert against before they read the type.
    return p ? p->type : nullptr;
}

struct MemberLayout {
    const char *name;
    // The offset is in bytes. A bit field covers the bits from lsb up to, but not including,
    // bit_end, so its width is the difference: y:5 after x:3 has lsb 3 and bit_end 8. Both are 0
    // for a member that is no bit field.
    int offset, lsb, bit_end;
};

struct TagLayout {
    const char *source;
    const char *tag;
    int size;
    std::vector<MemberLayout> members;  // the member list after layout, in order
};

TEST(Layout, MembersBitFieldUnitsAndSizes) {
    // Fields share a unit of 16 bits while they fit. In lay3, 10 + 10 bits do not, so q opens a
    // unit at byte 2, past the two bytes p needs. In lay7, a needs one byte, so b starts at byte 1
    // and the size is 1 + 2 = 3. In lay4 the unnamed field takes bits 2 to 5, which puts b at 6,
    // and in lay8 the width 0 closes the unit, so b moves to byte 1.
    const TagLayout cases[] = {
        {"struct lay1 { char a; int b; char c; };", "lay1", 4, {{"a", 0, 0, 0}, {"b", 1, 0, 0}, {"c", 3, 0, 0}}},
        {"struct lay2 { int x:3, y:5, z:8; };", "lay2", 2, {{"x", 0, 0, 3}, {"y", 0, 3, 8}, {"z", 0, 8, 16}}},
        {"struct lay3 { int p:10, q:10; };", "lay3", 4, {{"p", 0, 0, 10}, {"q", 2, 0, 10}}},
        {"struct lay4 { int a:2; int :4; int b:3; };", "lay4", 2, {{"a", 0, 0, 2}, {"b", 0, 6, 9}}},
        {"struct lay5 { int f:3; };", "lay5", 1, {{"f", 0, 0, 3}}},
        {"struct lay6 { unsigned a:5, b:6, c:5; };", "lay6", 2, {{"a", 0, 0, 5}, {"b", 0, 5, 11}, {"c", 0, 11, 16}}},
        {"struct lay7 { int a:6; int b:12; };", "lay7", 3, {{"a", 0, 0, 6}, {"b", 1, 0, 12}}},
        {"struct lay8 { int a:3; int :0; int b:3; char c; };", "lay8", 3,
         {{"a", 0, 0, 3}, {"b", 1, 0, 3}, {"c", 2, 0, 0}}},
        {"struct lay9 { char c; int f:4; char d; };", "lay9", 3, {{"c", 0, 0, 0}, {"f", 1, 0, 4}, {"d", 2, 0, 0}}},
        {"union lay10 { int i; char s[20]; };", "lay10", 20, {{"i", 0, 0, 0}, {"s", 0, 0, 0}}},
        {"union lay11 { int f:3; };", "lay11", 1, {{"f", 0, 0, 3}}},
        {"union lay12 { char c; int f:12; };", "lay12", 2, {{"c", 0, 0, 0}, {"f", 0, 0, 12}}},
        {"struct lay13 { int a; struct { char b; int c; }; };", "lay13", 5, {{"a", 0, 0, 0}, {nullptr, 2, 0, 0}}},
    };
    for (const TagLayout &c : cases) {
        EXPECT_EQ(compile(c.source), "") << c.source;
        Type *ty = tag_named(c.tag);
        ASSERT_NE(ty, nullptr) << c.source;
        EXPECT_EQ(ty->size, c.size) << c.source;
        // Alignment 1 means no padding: in lay1 the int sits at byte 1, straight after the char.
        EXPECT_EQ(ty->align, 1) << c.source;
        EXPECT_TRUE(ty->s.sym->defined) << c.source;
        Field *f = ty->s.sym->u.tag.fields;
        for (const MemberLayout &m : c.members) {
            ASSERT_NE(f, nullptr) << c.source << ": no member " << (m.name ? m.name : "(unnamed)");
            // A null name in the table stands for an unnamed struct member, which stays in the
            // list as one entry, as in lay13. Its own members b and c are not listed beside it.
            if (m.name) EXPECT_STREQ(f->name, m.name) << c.source;
            else EXPECT_EQ(f->name, nullptr) << c.source;
            EXPECT_EQ(f->offset, m.offset) << c.source << " " << (m.name ? m.name : "");
            EXPECT_EQ(f->lsb, m.lsb) << c.source << " " << (m.name ? m.name : "");
            EXPECT_EQ(f->bit_end, m.bit_end) << c.source << " " << (m.name ? m.name : "");
            f = f->link;
        }
        // The list has to end where the table does. This catches an unnamed bit field that was
        // left in the list, as in lay4 and lay8, where such fields shift their neighbours but have
        // no entry.
        EXPECT_EQ(f, nullptr) << c.source << " has more members";
    }
}

TEST(Layout, QualifiedMembersMarkTheirTag) {
    EXPECT_EQ(compile("struct q1 { const int a; int b; }; struct q2 { volatile char v; };"
                      "struct q3 { const volatile int cv; }; struct q4 { const int *p; };"),
              "");
    Symbol *q1 = tag_named("q1")->s.sym, *q2 = tag_named("q2")->s.sym;
    Symbol *q3 = tag_named("q3")->s.sym, *q4 = tag_named("q4")->s.sym;
    EXPECT_TRUE(q1->u.tag.has_const && !q1->u.tag.has_volatile);
    EXPECT_TRUE(!q2->u.tag.has_const && q2->u.tag.has_volatile);
    EXPECT_TRUE(q3->u.tag.has_const && q3->u.tag.has_volatile);
    EXPECT_TRUE(!q4->u.tag.has_const && !q4->u.tag.has_volatile);   // only the member's own qualifier counts
}

TEST(Layout, ASizeBeyondTheLargestObjectIsReportedAndCut) {
    std::string diagnostics = compile("struct huge1 { char a[2000000000]; char b[2000000000]; };");
    EXPECT_NE(diagnostics.find("size of `struct huge1' exceeds 2147483647 bytes\n"), std::string::npos) << diagnostics;
    // The two arrays add up to 4000000000 bytes, more than a signed 32-bit size can hold, so the
    // size stops at the limit and does not wrap.
    EXPECT_EQ(tag_named("huge1")->size, 2147483647);
    EXPECT_EQ(compile("union huge2 { char a[2000000000]; int b:3; };"), "");   // a union takes the largest
    EXPECT_EQ(tag_named("huge2")->size, 2000000000);
}

// One struct collects four faulty fields, and the checks follow the list to see that the layout
// goes on after each repair.
TEST(Layout, BadBitFieldsAreRepaired) {
    std::string diagnostics = compile("struct bad1 { char c:3; int w:17; int z:0; int n:-2; };");
    EXPECT_NE(diagnostics.find("`char' is an illegal bit field type\n"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("`17' is an illegal bit field size\n"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("`-2' is an illegal bit field size\n"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("warning: extraneous 0-width bit field `int z' ignored\n"), std::string::npos);
    Field *c = tag_named("bad1")->s.sym->u.tag.fields;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, int_type);
    Field *w = c->link;
    ASSERT_NE(w, nullptr);
    // The width of 17 is cut to the 16 bits of an int. Those no longer fit beside the 3 bits of c,
    // so w starts at byte 1, after the single byte c needs, and n follows at 1 + 2 = 3.
    EXPECT_EQ(w->bit_end - w->lsb, 16);
    EXPECT_EQ(w->offset, 1);
    Field *n = w->link;     // z left the list
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->name, "n");
    EXPECT_EQ(n->offset, 3);
    EXPECT_EQ(n->link, nullptr);
}

struct EnumCase {
    const char *source;
    const char *tag;
    // The address of the type variable, not its value, so the variable is read in the loop after
    // the source has been compiled.
    Type *const *representation;
    std::vector<std::pair<const char *, int>> enumerators;
};

TEST(Enums, ValuesAndRepresentationTypes) {
    // The range of the values picks the type: 0 to 255 gives unsigned char, -128 to 127 with a
    // negative value gives signed char, anything else int. So en2, with -1 and 200, fits neither
    // char type and becomes int, as do en4 with -129 and en6 with 256. A name without a value
    // takes the one before it plus 1, as d4 = 10 + 1.
    const EnumCase cases[] = {
        {"enum en1 { a1, b1 = 200 };", "en1", &unsigned_char_type, {{"a1", 0}, {"b1", 200}}},
        {"enum en2 { a2 = -1, b2 = 200 };", "en2", &int_type, {{"a2", -1}, {"b2", 200}}},
        {"enum en3 { a3 = -5, b3 = 100 };", "en3", &signed_char_type, {{"a3", -5}, {"b3", 100}}},
        {"enum en4 { a4, b4, c4 = 10, d4, e4 = -129 };", "en4", &int_type,
         {{"a4", 0}, {"b4", 1}, {"c4", 10}, {"d4", 11}, {"e4", -129}}},
        {"enum en5 { a5 = 255 };", "en5", &unsigned_char_type, {{"a5", 255}}},
        {"enum en6 { a6 = 256 };", "en6", &int_type, {{"a6", 256}}},
        {"enum en7 { a7 = -128, b7 = 127, };", "en7", &signed_char_type, {{"a7", -128}, {"b7", 127}}},
    };
    for (const EnumCase &c : cases) {
        EXPECT_EQ(compile(c.source), "") << c.source;
        Type *ty = tag_named(c.tag);
        ASSERT_NE(ty, nullptr) << c.source;
        EXPECT_EQ(ty->operand, *c.representation) << c.source;
        EXPECT_EQ(ty->size, (*c.representation)->size) << c.source;
        Symbol **list = ty->s.sym->u.tag.enumerators;
        ASSERT_NE(list, nullptr) << c.source;
        size_t i = 0;
        for (; list[i]; i++) {
            // Guards the index into the expected values: a list longer than the table ends the
            // test here and is not compared past its end. The check after the loop catches a list
            // that is too short.
            ASSERT_LT(i, c.enumerators.size()) << c.source;
            EXPECT_STREQ(list[i]->name, c.enumerators[i].first) << c.source;
            EXPECT_EQ(list[i]->u.enum_value, c.enumerators[i].second) << c.source;
            EXPECT_EQ(list[i]->sclass, ENUM) << c.source;
            // An enumerator has the enum type itself; the type that represents it is reached
            // through operand.
            EXPECT_EQ(list[i]->type, ty) << c.source;
        }
        EXPECT_EQ(i, c.enumerators.size()) << c.source;
    }
}

TEST(Enums, AnEmptyListAndAnUnknownTagAreInts) {
    EXPECT_NE(compile("enum en8 { };").find("expecting an enumerator identifier\n"), std::string::npos);
    EXPECT_EQ(tag_named("en8")->operand, int_type);
    EXPECT_EQ(tag_named("en8")->size, 2);
    EXPECT_NE(compile("enum en9 *p9;").find("unknown enumeration `en9'\n"), std::string::npos);
    EXPECT_EQ(tag_named("en9")->operand, int_type);
    // The representation is int in both cases, but a tag that was never given a list keeps size 0,
    // where the empty list above gives the full 2 bytes.
    EXPECT_EQ(tag_named("en9")->size, 0);
}

}  // namespace
