// Unit tests of the declaration module: the types that specifiers and declarators give the
// declared names, the storage class that redeclarations leave, and the diagnostics of
// specifiers, declarators and redeclarations. Declarations are compiled from source text.
#include "compiler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

void ensure_compiler() {
    static bool ready = false;
    if (ready) return;
    if (!char_type) init_types();
    char name[] = "compiler";
    char *argv[] = {name, nullptr};
    testing::internal::CaptureStdout();
    begin_program(1, argv);
    flush_output();
    testing::internal::GetCapturedStdout();
    ready = true;
}

// Compiles the text; returns what it wrote on the error stream.
std::string compile(const std::string &source) {
    ensure_compiler();
    error_count = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    compile_text(intern_string(source.c_str()));
    flush_output();
    std::string diagnostics = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return diagnostics;
}

Symbol *global_named(const char *name) { return lookup(intern_string(name), globals); }

struct DeclaredType {
    const char *source;         // declares the global named by name
    const char *name;
    std::function<Type *()> expected;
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
        EXPECT_EQ(compile(c.source), "") << c.source;
        Symbol *p = global_named(c.name);
        ASSERT_NE(p, nullptr) << c.source;
        EXPECT_TRUE(types_equal(p->type, c.expected(), 0)) << c.source << " gives " << format_string("%t", p->type);
        EXPECT_EQ(p->type->size, c.size) << c.source;
    }
}

TEST(Declarations, PrototypesListTheAdjustedParameterTypes) {
    EXPECT_EQ(compile("int g1(char c, int a[], int h(void), ...);"), "");
    Type *ty = global_named("g1")->type;
    ASSERT_EQ(ty->op, FUNCTION);
    Type **proto = ty->s.proto;
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto[0], char_type);
    EXPECT_EQ(proto[1], pointer_to(int_type));
    EXPECT_EQ(unqualified(proto[2])->op, POINTER);
    EXPECT_EQ(proto[3], void_type);     // the ellipsis
    EXPECT_EQ(proto[4], nullptr);

    EXPECT_EQ(compile("int g2(void);"), "");
    proto = global_named("g2")->type->s.proto;
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto[0], void_type);
    EXPECT_EQ(proto[1], nullptr);

    EXPECT_EQ(compile("int g3();"), "");
    EXPECT_EQ(global_named("g3")->type->s.proto, nullptr);
}

TEST(Declarations, BadArraySizeGivesOneElement) {
    std::string diagnostics = compile("int z1[0];");
    EXPECT_NE(diagnostics.find("`0' is an illegal array size\n"), std::string::npos) << diagnostics;
    EXPECT_EQ(global_named("z1")->type->size, 2);
}

TEST(Declarations, ExternThenStaticWarnsAndStaysStatic) {
    std::string diagnostics = compile("extern int w1; static int w1;");
    EXPECT_NE(diagnostics.find("warning: inconsistent linkage for `w1' previously declared at"), std::string::npos)
        << diagnostics;
    EXPECT_EQ(global_named("w1")->sclass, STATIC);
    EXPECT_EQ(error_count, 0);
}

TEST(Declarations, StaticThenExternKeepsStaticSilently) {
    EXPECT_EQ(compile("static int w2; extern int w2;"), "");
    EXPECT_EQ(global_named("w2")->sclass, STATIC);
}

// Each source must give a diagnostic that ends in the text (positions vary).
TEST(Declarations, SpecifierAndDeclaratorDiagnostics) {
    struct Diagnosed {
        const char *source;
        const char *message;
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
        EXPECT_NE(diagnostics.find(c.message), std::string::npos) << c.source << " gave: " << diagnostics;
        EXPECT_EQ(error_count > 0, c.is_error) << c.source;
    }
}

TEST(Declarations, EmptyInputWarns) {
    EXPECT_EQ(compile(""), "0: warning: empty input file\n");
}

}  // namespace
