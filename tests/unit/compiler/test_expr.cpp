// Unit tests of expression trees, parsing and operator typing: the shapes of the trees that
// expressions become (precedence, grouping, conversions, pointer arithmetic, calls, casts,
// sizeof, conditionals, bit fields, struct calls), their diagnostics, the part kept for side
// effects, and the tree pool.
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace support;

// Indexed by the operator code shifted right by 4, so the order has to follow the numbering of the
// operators. A name added or moved here without the same change there would mislabel the trees
// from that point on.
const char *const generic_names[] = {
    "?", "CNST", "ARG", "ASGN", "INDIR", "CVC", "CVD", "CVF", "CVI", "CVP", "CVS", "CVU", "NEG",
    "CALL", "LOAD", "RET", "ADDRG", "ADDRF", "ADDRL", "ADD", "SUB", "LSH", "MOD", "RSH", "BAND",
    "BCOM", "BOR", "BXOR", "DIV", "MUL", "EQ", "GE", "GT", "LE", "LT", "NE", "JUMP", "LABEL",
    "AND", "NOT", "OR", "COND", "RIGHT", "FIELD",
};

// The operator's suffix tells which member of the value union holds the constant. Suffixes without
// a case of their own are printed as int, so a char constant shows as a number: `(unsigned
// char)300u` gives CNSTC 44.
std::string value_of(Tree *p) {
    char buf[64];
    switch (op_suffix(p->op)) {
    case F: snprintf(buf, sizeof buf, "%g", double(p->u.v.f)); break;
    case D: snprintf(buf, sizeof buf, "%g", p->u.v.d); break;
    case U: snprintf(buf, sizeof buf, "%u", p->u.v.u); break;
    case P: snprintf(buf, sizeof buf, "0x%x", unsigned(reinterpret_cast<uintptr_t>(p->u.v.p))); break;
    default: snprintf(buf, sizeof buf, "%d", p->u.v.i); break;
    }
    return buf;
}

// A tree as text: operator with suffix, then a constant's value, an address's symbol name or
// the kids in parentheses ("-" for a missing kid).
std::string show(Tree *p) {
    // Calls itself for the kids, so a null kid needs no test by the caller and leaves its mark in
    // the text.
    if (!p) return "-";
    std::string s = generic_names[p->op >> 4];
    // The suffix code is the index into this string. Code 0 falls on the blank and adds nothing,
    // which is why AND, OR, COND, RIGHT and FIELD appear bare in the expected texts.
    char suffix = " FDCSIUPVB"[op_suffix(p->op)];
    if (suffix != ' ') s += suffix;
    int op = generic_op(p->op);
    if (op == CNST) return s + " " + value_of(p);
    if (op == ADDRG || op == ADDRF || op == ADDRL) return s + " " + p->u.sym->name;
    if (!p->kids[0] && !p->kids[1]) return s;
    s += "(" + show(p->kids[0]);
    // Other operators with one kid drop the second place, but RIGHT shows it even when empty. Thus
    // `RIGHT(x, -)` and `RIGHT(-, x)` stay distinct, which matters because the side of the missing
    // kid tells whether a value was kept or dropped.
    if (p->kids[1] || op == RIGHT) s += ", " + show(p->kids[1]);
    return s + ")";
}

std::string type_text(Type *ty) { return format_string("%t", ty); }

// Enters the symbol in the globals table whatever scope is given, since the fixture makes that
// table the current identifiers. The scope is only stored in the symbol, and that is enough for a
// PARAM or LOCAL to get the matching address operator.
Symbol *declare(const char *name, Type *ty, int sclass = EXTERN, int scope = GLOBAL) {
    Symbol *p = install(intern_string(name), &globals, 1);
    p->type = ty;
    p->sclass = uint8_t(sclass);
    p->scope = uint16_t(scope);
    define_symbol(p);
    return p;
}

// Builds the three forms of a parameter list: prototyped false gives the null list of `()`,
// {void_type} stands for `(void)`, and a void_type after other types stands for the ellipsis, as
// in fvar.
Type *fn(Type *ret, std::initializer_list<Type *> params, bool prototyped = true) {
    if (!prototyped) return function_returning(ret, nullptr);
    // One slot more than there are parameters, for the null that ends the list.
    Type **proto = static_cast<Type **>(allocate(sizeof(Type *) * (params.size() + 1), &permanent_arena));
    int n = 0;
    for (Type *p : params) proto[n++] = p;
    proto[n] = nullptr;
    return function_returning(ret, proto);
}

// The globals every test may use, declared afresh for each test so that no other test's
// symbols of the same names shadow them.
Type *struct_type, *const_struct_type, *field_struct_type;

// Needs the struct types, so make_struct_types has to run first. The symbols f, fp and sf have no
// prototype and take arguments of any number; fv, f2, fc and fvar have one and serve the argument
// checks.
void declare_globals() {
    declare("a", int_type);
    declare("b", int_type);
    declare("c", int_type);
    declare("i", int_type);
    declare("j", int_type);
    declare("x", int_type);
    declare("n", long_type);
    declare("u", unsigned_type);
    declare("ch", char_type);
    declare("uc", unsigned_char_type);
    declare("fl", float_type);
    declare("d", double_type);
    declare("p", pointer_to(int_type));
    declare("q", pointer_to(int_type));
    declare("cp", pointer_to(char_type));
    declare("vp", pointer_to(void_type));
    declare("volp", pointer_to(qualify(VOLATILE, int_type)));
    declare("cip", pointer_to(qualify(CONST, int_type)));
    declare("buf", array_of(int_type, 10, 1));
    declare("f", fn(int_type, {}, false));
    declare("fv", fn(int_type, {void_type}));
    declare("f2", fn(int_type, {int_type, int_type}));
    declare("fc", fn(int_type, {char_type}));
    declare("fvar", fn(int_type, {int_type, void_type}));
    declare("fp", fn(pointer_to(char_type), {}, false));
    declare("pf", pointer_to(fn(int_type, {}, false)));
    declare("s", struct_type);
    declare("t", struct_type);
    declare("sp", pointer_to(struct_type));
    declare("cs", const_struct_type);
    declare("sf", fn(struct_type, {}, false));
    declare("bf", field_struct_type);
}

// Two struct types, made once: struct pair { int lo, hi; } and struct bits { int sb:3;
// unsigned ub:3; }, laid out by hand.
void make_struct_types() {
    // Runs before each test, but the types are built once; a second run would add the members to
    // new tags and leave earlier symbols with the old types.
    if (struct_type) return;
    struct_type = tag_type(STRUCT, intern_string("pair"));
    add_member(intern_string("lo"), struct_type, int_type);
    Field *hi = add_member(intern_string("hi"), struct_type, int_type);
    // The ints of the compiled program take 2 bytes, so hi lies at byte 2 and the struct has 4
    // bytes in all.
    hi->offset = 2;
    struct_type->size = 4;
    struct_type->align = 1;
    const_struct_type = qualify(CONST, struct_type);
    field_struct_type = tag_type(STRUCT, intern_string("bits"));
    Field *sb = add_member(intern_string("sb"), field_struct_type, int_type);
    sb->lsb = 0;
    sb->bit_end = 3;
    Field *ub = add_member(intern_string("ub"), field_struct_type, unsigned_type);
    // ub follows sb in the same unit: sb has bits 0 to 2 and ub bits 3 to 5. The masks 7 and 56
    // expected in the bit field test come from these positions.
    ub->lsb = 3;
    ub->bit_end = 6;
    field_struct_type->size = 2;
    field_struct_type->align = 1;
}

// Puts the global state of the front end into a known condition, so that tests can parse single
// expressions without a surrounding function. Tests go through parse or shape; those that need
// another entry point call start themselves inside stderr_of.
struct Expr : testing::Test {
    void SetUp() override {
        // The basic types are shared by the whole test program, so they are set up just once. This
        // has to come first, as the struct types and the globals are built from them.
        if (!char_type) init_types();
        make_struct_types();
        level = GLOBAL;
        identifiers = globals;
        declare_globals();
        release_trees();
        reset_code_list();
        // A fresh label table, so labels entered by one test are not found by the next.
        labels = new_table(nullptr, LABELS);
        level = GLOBAL;
        identifiers = globals;
        strict_level = 0;
        constant_required = 0;
        reference_weight = 1;
        error_count = 0;
    }
    // Some tests leave strict checking raised when they end. It is lowered here for tests that do
    // not use this fixture and so do not run its SetUp.
    void TearDown() override { strict_level = 0; }

    // The text on line 1 of an unnamed input, its first token read.
    static void start(const char *text) {
        error_count = 0;    // tables of error cases stay below the error limit
        input_from_string(text);
        // Together with the null file names this fixes the prefix of the messages: they start with
        // `1: ` and no file name, which lets the tables compare them in full.
        lineno = 1;
        file = nullptr;
        first_file = nullptr;
        // The parser works from the current token in t, so the first one has to be read before any
        // parse function is called.
        t = next_token();
    }

    // The expression's tree and what it reported.
    Tree *parse(const std::string &text, std::string *diagnostics = nullptr) {
        // Static, so the characters handed to start stay in place after the return, until the next
        // call replaces them. The trees of earlier calls are not released here, so a test may
        // compare the results of several.
        static std::string source;
        source = text;
        Tree *p = nullptr;
        std::string messages = stderr_of([&] {
            start(source.c_str());
            p = parse_expression(0);
        });
        // A caller that passes no string expects silence, and any message then fails the test. A
        // caller that passes one has to check it or ignore it on purpose.
        if (diagnostics) *diagnostics = messages;
        else EXPECT_EQ(messages, "") << text;
        return p;
    }

    std::string shape(const std::string &text) { return show(parse(text)); }
};

// The temporaries of conditionals have generated names; they are shown as #.
std::string without_temporaries(Tree *p) {
    std::string s = show(p);
    size_t at = 0;
    while ((at = s.find("ADDRGP ", at)) != std::string::npos) {
        // Steps over the 7 characters of the text just found, to the start of the name. The name
        // runs to the next comma or parenthesis, or to the end of the text if neither follows.
        at += 7;
        size_t end = s.find_first_of(",)", at);
        std::string name = s.substr(at, end - at);
        // A name from the source cannot start with a digit, so a leading digit marks a generated
        // one. Declared names such as a or buf are left as they are.
        if (!name.empty() && name[0] >= '0' && name[0] <= '9') s.replace(at, name.size(), "#");
    }
    return s;
}

// Expressions and the trees they become, with no diagnostics.
struct ShapeCase {
    const char *text;
    const char *tree;
};

// Assignments and || nest to the right, subtraction to the left. A comparison used as an operand
// becomes a COND that stores 1 or 0 in a temporary, as in `a < b == c`. In `a, b` the fetch of a
// has no effect and is dropped, but the constant in `1, b` stays as the left kid.
const ShapeCase grouping_cases[] = {
    {"a = b = c", "ASGNI(ADDRGP a, ASGNI(ADDRGP b, INDIRI(ADDRGP c)))"},
    {"a - b - c", "SUBI(SUBI(INDIRI(ADDRGP a), INDIRI(ADDRGP b)), INDIRI(ADDRGP c))"},
    {"a || b || c", "OR(NEI(INDIRI(ADDRGP a), CNSTI 0), OR(NEI(INDIRI(ADDRGP b), CNSTI 0), NEI(INDIRI(ADDRGP c), CNSTI 0)))"},
    {"a + b * c", "ADDI(INDIRI(ADDRGP a), MULI(INDIRI(ADDRGP b), INDIRI(ADDRGP c)))"},
    {"a * b + c", "ADDI(MULI(INDIRI(ADDRGP a), INDIRI(ADDRGP b)), INDIRI(ADDRGP c))"},
    {"a < b == c", "EQI(COND(LTI(INDIRI(ADDRGP a), INDIRI(ADDRGP b)), RIGHT(ASGNI(ADDRGP #, CNSTI 1), ASGNI(ADDRGP #, CNSTI 0))), INDIRI(ADDRGP c))"},
    {"x += 1", "ASGNI(ADDRGP x, ADDI(INDIRI(ADDRGP x), CNSTI 1))"},
    {"x <<= 2", "ASGNI(ADDRGP x, LSHI(INDIRI(ADDRGP x), CNSTI 2))"},
    {"a, b", "RIGHT(-, INDIRI(ADDRGP b))"},
    {"1, b", "RIGHT(CNSTI 1, INDIRI(ADDRGP b))"},
};

TEST_F(Expr, OperatorsGroupByPrecedenceAndAssociativity) {
    for (const ShapeCase &c : grouping_cases) EXPECT_EQ(without_temporaries(parse(c.text)), c.tree) << c.text;
}

// Powers of two become shifts, as 8 = 2^3, but `i / 4` stays a division: for i = -7 it gives -1,
// where a shift by 2 would give -2. Results that cannot be folded stay as operators: a division by
// 0, a sum past 2147483647, and 300 converted to char. The unsigned char conversion does fold, to
// 300 - 256 = 44. An unsigned value is greater than 0 just when it is not 0, so `u > 0` becomes
// NE.
const ShapeCase folding_cases[] = {
    {"3 * 4", "CNSTI 12"},
    {"i * 8", "LSHI(INDIRI(ADDRGP i), CNSTI 3)"},
    {"8 * i", "LSHI(INDIRI(ADDRGP i), CNSTI 3)"},
    {"i * 1", "MULI(CNSTI 1, INDIRI(ADDRGP i))"},
    {"(i + 2) * 3", "ADDI(MULI(CNSTI 3, INDIRI(ADDRGP i)), CNSTI 6)"},
    {"u / 4", "RSHU(INDIRI(ADDRGP u), CNSTI 2)"},
    {"u % 4", "BANDU(INDIRI(ADDRGP u), CNSTU 3)"},
    {"i / 4", "DIVI(INDIRI(ADDRGP i), CNSTI 4)"},
    {"i / 0", "DIVI(INDIRI(ADDRGP i), CNSTI 0)"},
    {"i % 0", "MODI(INDIRI(ADDRGP i), CNSTI 0)"},
    {"i % 1", "RIGHT(-, CNSTI 0)"},
    {"2147483647 + 1", "ADDI(CNSTI 2147483647, CNSTI 1)"},
    {"3 * -2", "CNSTI -6"},
    {"-3 * 2", "CNSTI -6"},
    {"1.0 != 2.0", "CNSTI 1"},
    {"1.0 == 1.0", "CNSTI 1"},
    {"0 && f()", "CNSTI 0"},
    {"1 || f()", "CNSTI 1"},
    {"(unsigned char)300u", "CNSTC 44"},
    {"(char)300", "CVIC(CNSTI 300)"},
    {"u > 0", "NEI(INDIRI(ADDRGP u), CNSTU 0)"},
    {"0 < u", "NEI(CNSTU 0, INDIRI(ADDRGP u))"},
    {"u <= 0", "EQI(INDIRI(ADDRGP u), CNSTU 0)"},
    {"-8 >> 1", "CNSTI -4"},
    {"1 << 15", "CNSTI 32768"},
    {"i + 0 + 5", "ADDI(ADDI(INDIRI(ADDRGP i), CNSTI 0), CNSTI 5)"},
    {"5 + i", "ADDI(INDIRI(ADDRGP i), CNSTI 5)"},
    {"5 - i", "SUBI(CNSTI 5, INDIRI(ADDRGP i))"},
    {"u & 0", "RIGHT(-, CNSTU 0)"},
    {"~~i", "INDIRI(ADDRGP i)"},
    {"~5", "CNSTI -6"},
    {"!0", "CNSTI 1"},
    {"-(-i)", "INDIRI(ADDRGP i)"},
    {"1.5 + 2.0", "CNSTD 3.5"},
    {"7 / -2", "CNSTI -3"},
    {"7 % -2", "CNSTI 1"},
    {"40000u / 3u", "CNSTU 13333"},
    {"(double)3u", "CNSTD 3"},
    {"(int)3.7", "CNSTI 3"},
    {"(int)-3.7", "CNSTI -3"},
};

TEST_F(Expr, ConstantsFoldAndIdentitiesRewrite) {
    // shape also demands silence, so the rows that are left unfolded, such as `2147483647 + 1`,
    // must not warn at this stage.
    for (const ShapeCase &c : folding_cases) EXPECT_EQ(shape(c.text), c.tree) << c.text;
}

// Pointer arithmetic scales by the object size: with 2-byte ints `p + 1` adds 2, `p + i` shifts i
// by 1, and `p - q` divides the difference by 2, while char pointers need no division. Pointers
// are compared and subtracted as unsigned. A float and an int meet through double. In `i ? j : 0`
// the test itself stores i in the temporary, so when i is 0 the result is already there and the
// second arm is empty.
const ShapeCase typing_cases[] = {
    {"fl + fl", "ADDF(INDIRF(ADDRGP fl), INDIRF(ADDRGP fl))"},
    {"fl + d", "ADDD(CVFD(INDIRF(ADDRGP fl)), INDIRD(ADDRGP d))"},
    {"u < i", "LTU(INDIRI(ADDRGP u), CVIU(INDIRI(ADDRGP i)))"},
    {"n < i", "LTI(INDIRI(ADDRGP n), INDIRI(ADDRGP i))"},
    // build_add puts the scaled integer on the left; simplify moves the constant right
    {"p + 1", "ADDP(INDIRP(ADDRGP p), CNSTI 2)"},
    {"1 + p", "ADDP(INDIRP(ADDRGP p), CNSTI 2)"},
    {"p + i", "ADDP(LSHI(INDIRI(ADDRGP i), CNSTI 1), INDIRP(ADDRGP p))"},
    {"p - 1", "ADDP(INDIRP(ADDRGP p), CNSTI -2)"},
    {"p - q", "DIVI(CVUI(SUBU(CVPU(INDIRP(ADDRGP p)), CVPU(INDIRP(ADDRGP q)))), CNSTI 2)"},
    {"cp - cp", "CVUI(SUBU(CVPU(INDIRP(ADDRGP cp)), CVPU(INDIRP(ADDRGP cp))))"},
    {"p == 0", "EQI(CVPU(INDIRP(ADDRGP p)), CNSTU 0)"},
    {"0 != p", "NEI(CVPU(INDIRP(ADDRGP p)), CNSTU 0)"},
    {"p < q", "LTU(CVPU(INDIRP(ADDRGP p)), CVPU(INDIRP(ADDRGP q)))"},
    {"p == vp", "EQI(CVPU(INDIRP(ADDRGP p)), CVPU(INDIRP(ADDRGP vp)))"},
    {"i & j", "CVUI(BANDU(CVIU(INDIRI(ADDRGP i)), CVIU(INDIRI(ADDRGP j))))"},
    {"i % j", "MODI(INDIRI(ADDRGP i), INDIRI(ADDRGP j))"},
    {"ch << 1", "LSHI(CVCI(INDIRC(ADDRGP ch)), CNSTI 1)"},
    {"i << uc", "LSHI(INDIRI(ADDRGP i), CVUI(CVCU(INDIRC(ADDRGP uc))))"},
    {"u = i", "ASGNI(ADDRGP u, CVIU(INDIRI(ADDRGP i)))"},
    {"ch = i", "ASGNC(ADDRGP ch, CVIC(INDIRI(ADDRGP i)))"},
    {"uc = u", "ASGNC(ADDRGP uc, CVUC(INDIRI(ADDRGP u)))"},
    {"i = d", "ASGNI(ADDRGP i, CVDI(INDIRD(ADDRGP d)))"},
    {"fl = i", "ASGNF(ADDRGP fl, CVDF(CVID(INDIRI(ADDRGP i))))"},
    {"p = 0", "ASGNP(ADDRGP p, CNSTP 0x0)"},
    {"vp = p", "ASGNP(ADDRGP vp, INDIRP(ADDRGP p))"},
    {"-d", "NEGD(INDIRD(ADDRGP d))"},
    {"+ch", "CVCI(INDIRC(ADDRGP ch))"},
    {"~ch", "BCOMU(CVCI(INDIRC(ADDRGP ch)))"},
    {"!p", "NOT(NEI(CVPU(INDIRP(ADDRGP p)), CNSTU 0))"},
    {"buf[i]", "INDIRI(ADDP(LSHI(INDIRI(ADDRGP i), CNSTI 1), ADDRGP buf))"},
    {"i[buf]", "INDIRI(ADDP(LSHI(INDIRI(ADDRGP i), CNSTI 1), ADDRGP buf))"},
    {"*p", "INDIRI(INDIRP(ADDRGP p))"},
    {"&*p", "INDIRP(ADDRGP p)"},
    {"sp->hi", "INDIRI(ADDP(INDIRP(ADDRGP sp), CNSTI 2))"},
    {"sp->lo", "INDIRI(INDIRP(ADDRGP sp))"},
    {"(int)p", "CVUI(CVPU(INDIRP(ADDRGP p)))"},
    {"(char *)p", "RIGHT(-, INDIRP(ADDRGP p))"},
    {"(void)i", "RIGHT(-, INDIRI(ADDRGP i))"},
    {"(void)1", "RIGHT(CNSTI 1, -)"},
    {"i ? j : 0", "COND(NEI(ASGNI(ADDRGP #, INDIRI(ADDRGP i)), CNSTI 0), RIGHT(ASGNI(ADDRGP #, INDIRI(ADDRGP j)), -))"},
};

TEST_F(Expr, OperandsAreConvertedAndTyped) {
    for (const ShapeCase &c : typing_cases) EXPECT_EQ(without_temporaries(parse(c.text)), c.tree) << c.text;
}

TEST_F(Expr, ResultTypes) {
    struct TypeCase {
        const char *text;
        // A comparison is int even when its operands were compared as unsigned, and a sum of two
        // chars is int, while two floats stay float.
        Type **type;
    };
    const TypeCase cases[] = {
        {"u < i", &int_type},     {"i & j", &int_type},       {"sizeof i", &unsigned_type},
        {"~i", &int_type},        {"n + i", &int_type},        {"ch + ch", &int_type},
        {"fl * fl", &float_type}, {"p - q", &int_type},        {"-u", &unsigned_type},
        {"u + i", &unsigned_type}, {"d + 1", &double_type},    {"uc", &unsigned_char_type},
    };
    std::string messages;
    // The messages are taken but not compared, because `-u` warns; without the string parse would
    // fail the test on that row.
    for (const TypeCase &c : cases) EXPECT_EQ(parse(c.text, &messages)->type, *c.type) << c.text;
}

// Expressions that report, with the message and the tree still built.
struct DiagnosticCase {
    const char *text;
    const char *messages;
    const char *tree;       // null: the shape is not checked
};

// The messages are compared in full, so a second, follow-on message also fails the row. A bad
// operand mostly comes back as the tree itself: `~d` gives the fetch of d without the operator.
// Rows with an empty message hold legal calls that must stay quiet, such as a struct argument or
// extra arguments after an ellipsis.
const DiagnosticCase diagnostic_cases[] = {
    {"p == 1", "1: operands of == have incompatible types\n", "EQI(CVPU(INDIRP(ADDRGP p)), CNSTU 1)"},
    {"u >= 0", "1: warning: result of unsigned comparison is constant\n", "RIGHT(-, CNSTI 1)"},
    {"u < 0", "1: warning: result of unsigned comparison is constant\n", "RIGHT(-, CNSTI 0)"},
    {"0 > u", "1: warning: result of unsigned comparison is constant\n", "RIGHT(-, CNSTI 0)"},
    {"-u", "1: warning: unsigned operand of unary -\n", "CVIU(NEGI(CVUI(INDIRI(ADDRGP u))))"},
    {"x + = 1", "1: illegal expression\n", nullptr},
    {"sizeof f", "1: invalid type argument `int function' to `sizeof'\n", "CNSTU 0"},
    {"s + 1", "1: operands of + have illegal types `struct pair' and `int'\n", "ADDI(INDIRB(ADDRGP s), CNSTI 1)"},
    {"-s", "1: operand of unary - has illegal type `struct pair'\n", "INDIRB(ADDRGP s)"},
    {"~d", "1: operand of unary ~ has illegal type `double'\n", "INDIRD(ADDRGP d)"},
    {"i = s", "1: operands of = have illegal types `int' and `struct pair'\n", nullptr},
    {"p = i", "1: operands of = have illegal types `pointer to int' and `int'\n", nullptr},
    {"p - cp", "1: operands of - have illegal types `pointer to int' and `pointer to char'\n", nullptr},
    {"vp + 1", "1: unknown size of type `void'\n", nullptr},
    {"1 = i", "1: lvalue required\n", nullptr},
    {"&1", "1: lvalue required\n", nullptr},
    {"i.lo", "1: left operand of . has incompatible type `int'\n", "INDIRI(ADDRGP i)"},
    {"p->lo", "1: left operand of -> has incompatible type `pointer to int'\n", "INDIRP(ADDRGP p)"},
    {"s.mid", "1: unknown field `mid' of `struct pair'\n", "INDIRI(ADDRGP s)"},
    {"s. 1", "1: field name expected\n", nullptr},
    {"i()", "1: found `int' expected a function\n", "CALLV(INDIRI(ADDRGP i))"},
    {"(void)1 ? 2 : 3", "1: operands of != have illegal types `void' and `int'\n", nullptr},
    {"(int *)d", "1: cast from `double' to `pointer to int' is illegal\n", "RIGHT(-, INDIRD(ADDRGP d))"},
    {"(int)s", "1: cast from `struct pair' to `int' is illegal\n", nullptr},
    {"*cip = 1", "1: assignment to const location\n", nullptr},
    {"cs.lo = 1", "1: assignment to const identifier `cs'\n", nullptr},
    {"cs.hi = 1", "1: assignment to const location\n", nullptr},
    {"fv(1)", "1: too many arguments to `fv'\n", nullptr},
    {"f2(1)", "1: insufficient number of arguments to `f2'\n", nullptr},
    {"f2(1, p)", "1: type error in argument 2 to `f2'; found `pointer to int' expected `int'\n", nullptr},
    {"f(buf[0], s)", "", nullptr},
    {"f(f())", "", nullptr},
    {"fvar(1, 2, 3)", "", nullptr},
    {"f(fv)", "", nullptr},
    {")", "1: illegal expression\n", "CNSTI 0"},
    {"*vp = 1", "1: operands of = have illegal types `void' and `int'\n1: warning: `void' used as an lvalue\n", nullptr},
    {"f(f2(1, 2) , (void)1)", "1: type error in argument 2 to `f'; `void' is illegal\n", nullptr},
};

TEST_F(Expr, DiagnosticsAndTheTreesStillBuilt) {
    for (const DiagnosticCase &c : diagnostic_cases) {
        std::string messages;
        Tree *p = parse(c.text, &messages);
        EXPECT_EQ(messages, c.messages) << c.text;
        // A null tree leaves the shape open; the row then pins the messages alone.
        if (c.tree) {
            EXPECT_EQ(show(p), c.tree) << c.text;
        }
    }
}

// After an error the trees stay well formed for the DAG: a call's address is a function
// pointer, and no constant has type void.
TEST_F(Expr, RepairedTreesStayWellFormed) {
    std::string messages;
    Tree *call = parse("i()", &messages);
    // The callee i is an int, yet its tree is retyped as the address of a function that returns
    // void. This agrees with the CALLV that the table above expects for the same text.
    EXPECT_EQ(type_text(call->kids[0]->type), "pointer to void function");
    Tree *cast = parse("(void)1");
    EXPECT_EQ(cast->type, void_type);
    // The cast does not retype the constant; it puts a RIGHT of type void above it, and the
    // constant keeps int.
    EXPECT_EQ(cast->kids[0]->type, int_type);
}

TEST_F(Expr, ConstantAssignmentNamesTheIdentifier) {
    declare("ci", qualify(CONST, int_type));
    std::string messages;
    parse("ci = 2", &messages);
    // A direct store names the variable. A store through a pointer, such as `*cip = 1`, has no
    // name to give and speaks of a const location.
    EXPECT_EQ(messages, "1: assignment to const identifier `ci'\n");
}

TEST_F(Expr, AMemberOfAConstStructIsConst) {
    Tree *p = parse("cs.hi");
    // The member hi was declared as plain int, so the const comes from the struct it is taken
    // from. It shows in the type of the address under the fetch, and `->` below has to add it in
    // the same way.
    EXPECT_EQ(type_text(p->kids[0]->type), "pointer to const int");
    declare("csp", pointer_to(const_struct_type));
    p = parse("csp->lo");
    EXPECT_EQ(type_text(p->kids[0]->type), "pointer to const int");
}

TEST_F(Expr, StrictWarnings) {
    struct StrictCase {
        int level;
        const char *text;
        const char *messages;
    };
    // A pointer and an int have the same 2 bytes, so `(int)p` passes even at level 1, while char
    // has one byte and warns. The function name in a conditional is reported from level 2, so the
    // same text is tried at level 1 too.
    const StrictCase cases[] = {
        {1, "(int)p", ""},
        {1, "(char)p", "1: warning: conversion from `pointer to int' to `char' is compiler-dependent\n"},
        {0, "(char)p", ""},
        {1, "(int (*)())p",
         "1: warning: missing prototype\n"
         "1: warning: conversion from `pointer to int' to `pointer to int function' is compiler-dependent\n"},
        {2, "f ? 1 : 2", "1: warning: `f' used in a conditional expression\n"},
        {1, "f ? 1 : 2", ""},
    };
    for (const StrictCase &c : cases) {
        strict_level = c.level;
        std::string messages;
        parse(c.text, &messages);
        EXPECT_EQ(messages, c.messages) << c.text << " at strict level " << c.level;
    }
}

TEST_F(Expr, ThirtyTwoArgumentsWarnUnderStrictChecking) {
    std::string call = "f(1";
    // The text starts with one argument and the loop adds 31, which makes 32, one more than the
    // limit.
    for (int k = 1; k < 32; k++) call += ", 1";
    call += ")";
    strict_level = 2;
    std::string messages;
    parse(call, &messages);
    EXPECT_EQ(messages, "1: warning: more than 31 arguments in a call to `f'\n");
    // The text ends in `, 1)`. Replacing three characters from the fourth last removes one
    // argument and keeps the closing parenthesis.
    call.replace(call.size() - 4, 3, "");     // 31 arguments
    parse(call, &messages);
    EXPECT_EQ(messages, "");
}

TEST_F(Expr, PostIncrementFetchesTheOldValueFirst) {
    // The inner RIGHT fetches x before it stores the sum, and the outer one hands on the fetched
    // value as the result. When the value is not used, as in the statement below, the store alone
    // remains. The prefix form needs no old value, so it is a plain assignment, with p moved by
    // one int of 2 bytes.
    EXPECT_EQ(shape("x++"), "RIGHT(RIGHT(INDIRI(ADDRGP x), ASGNI(ADDRGP x, ADDI(INDIRI(ADDRGP x), CNSTI 1))), INDIRI(ADDRGP x))");
    std::string messages;
    start("x++");
    EXPECT_EQ(show(parse_statement_expression(0)), "ASGNI(ADDRGP x, ADDI(INDIRI(ADDRGP x), CNSTI 1))");
    EXPECT_EQ(shape("--p"), "ASGNP(ADDRGP p, ADDP(INDIRP(ADDRGP p), CNSTI -2))");
}

TEST_F(Expr, StatementsKeepOnlyTheirSideEffects) {
    struct SideCase {
        const char *text;
        const char *kept;
        const char *messages;
    };
    // A condition stays when it decides whether a call runs, as in `b && f()`; with no call behind
    // it, `b && c` disappears entirely. Operators above a call go and the call stays, so `-f()`
    // leaves just CALLI. Dropping a volatile or void reference is worth a warning, dropping a
    // plain one is not.
    const SideCase cases[] = {
        {"x", "-", ""},
        {"*volp", "-", "1: warning: reference to `volatile int' elided\n"},
        {"*vp", "-", "1: warning: reference to `void' elided\n"},
        {"a + f()", "RIGHT(-, CALLI(ADDRGP f))", ""},
        {"b && f()", "AND(NEI(INDIRI(ADDRGP b), CNSTI 0), RIGHT(CALLI(ADDRGP f), -))", ""},
        {"b && c", "-", ""},
        {"a ? f() : b", "COND(NEI(INDIRI(ADDRGP a), CNSTI 0), RIGHT(CALLI(ADDRGP f), -))", ""},
        {"(a, f())", "RIGHT(-, CALLI(ADDRGP f))", ""},
        {"-f()", "CALLI(ADDRGP f)", ""},
    };
    for (const SideCase &c : cases) {
        std::string messages;
        Tree *p = nullptr;
        messages = stderr_of([&] {
            start(c.text);
            p = parse_statement_expression(0);
        });
        EXPECT_EQ(show(p), c.kept) << c.text;
        EXPECT_EQ(messages, c.messages) << c.text;
    }
}

TEST_F(Expr, StringLiteralsShareOneObjectAndSizeofMakesNone) {
    Tree *p1 = parse("\"abc\"");
    Tree *p2 = parse("\"abc\"");
    EXPECT_EQ(p1->op, ADDRG + P);
    // The two literals come from separate parses, so the same symbol shows that the object was
    // found again by its value. Its type counts the closing zero: 3 + 1 = 4 chars.
    EXPECT_EQ(p1->u.sym, p2->u.sym);
    EXPECT_EQ(type_text(p1->type), "array 4 of char");
    int before = 0;
    // Counts the symbols in the constants table through their up links. The count is taken again
    // after both forms of sizeof, so a literal entered just to be measured would show as a
    // difference.
    for (Symbol *s = constants->all; s; s = s->up) before++;
    EXPECT_EQ(shape("sizeof \"wxyz\""), "CNSTU 5");
    EXPECT_EQ(shape("sizeof(\"wxyz\")"), "CNSTU 5");
    int after = 0;
    for (Symbol *s = constants->all; s; s = s->up) after++;
    EXPECT_EQ(before, after);
}

TEST_F(Expr, SizeofTakesWholeArraysTypesAndParenthesizedExpressions) {
    // The operand is not turned into a pointer, which would give 2: the whole array counts, 10 * 2
    // = 20 bytes.
    EXPECT_EQ(shape("sizeof buf"), "CNSTU 20");
    EXPECT_EQ(shape("sizeof(buf)"), "CNSTU 20");
    // The parentheses hold an expression, not a type name, so the subscript belongs to the operand
    // and the result is the size of one element.
    EXPECT_EQ(shape("sizeof(buf)[0]"), "CNSTU 2");
    EXPECT_EQ(shape("sizeof(double)"), "CNSTU 4");
    EXPECT_EQ(shape("sizeof ch"), "CNSTU 1");
    std::string messages;
    // The error does not stop the evaluation: the result is the size of the field's type, int.
    EXPECT_EQ(show(parse("sizeof bf.sb", &messages)), "CNSTU 2");
    EXPECT_EQ(messages, "1: `sizeof' applied to a bit field\n");
}

TEST_F(Expr, FunctionDesignators) {
    // Calling through a pointer and through what it points to must build the same tree, and so
    // must any number of stars before a function name.
    EXPECT_EQ(shape("(*pf)()"), shape("pf()"));
    EXPECT_EQ(shape("(**f)()"), shape("f()"));
    // The call itself carries the integer suffix, and a conversion above it turns the result into
    // a pointer. The next check shows that the type seen by the user of the call is the pointer
    // type.
    EXPECT_EQ(shape("fp()"), "CVUP(CALLI(ADDRGP fp))");
    EXPECT_EQ(parse("fp()")->type, pointer_to(char_type));
    EXPECT_EQ(parse("&f")->op, ADDRG + P);
}

TEST_F(Expr, CallArgumentsAreConvertedAndChainedFromTheLast) {
    // The last argument is on the outside of the chain: the first kid of an ARG is its value and
    // the second holds the arguments before it. The RIGHT joins the chain to the address of the
    // function.
    EXPECT_EQ(shape("f2(i, 2)"), "CALLI(RIGHT(ARGI(CNSTI 2, ARGI(INDIRI(ADDRGP i))), ADDRGP f2))");
    // The value is first converted to the parameter type, as in an assignment, and then widened to
    // int for passing. Without a prototype, as in the next two checks, the default promotions
    // apply instead: float to double and char to int.
    EXPECT_EQ(shape("fc(i)"), "CALLI(RIGHT(ARGI(CVCI(CVIC(INDIRI(ADDRGP i)))), ADDRGP fc))");
    EXPECT_EQ(shape("f(fl)"), "CALLI(RIGHT(ARGD(CVFD(INDIRF(ADDRGP fl))), ADDRGP f))");
    EXPECT_EQ(shape("f(ch)"), "CALLI(RIGHT(ARGI(CVCI(INDIRC(ADDRGP ch))), ADDRGP f))");
    EXPECT_EQ(shape("fvar(1, d)"), "CALLI(RIGHT(ARGD(INDIRD(ADDRGP d), ARGI(CNSTI 1)), ADDRGP fvar))");
    // The text `CALLI(RIGHT(` has 12 characters, so the argument has to come directly after it.
    // The comparison is passed as a value, through a COND.
    EXPECT_EQ(shape("f(a < b)").find("ARGI(COND(LTI"), 12u);
}

// Arguments that contain calls are put ahead of the argument chain, so the calls run in the order
// written although the chain itself starts from the last argument.
TEST_F(Expr, ArgumentsWithCallsAreHoistedInOrder) {
    Tree *p = parse("f2(f(), f())");
    ASSERT_EQ(p->op, CALL + I);
    Tree *args = p->kids[0]->kids[0];
    ASSERT_EQ(generic_op(args->op), RIGHT);
    Tree *hoisted = args->kids[0];
    // RIGHT(RIGHT(-, first call), second call), then the ARG chain over the same call trees
    EXPECT_EQ(show(hoisted), "RIGHT(RIGHT(-, CALLI(ADDRGP f)), CALLI(ADDRGP f))");
    // Compares the pointers, since the text from show would be the same for a copy. The first call
    // is the value of the inner ARG, the second that of the outer one.
    EXPECT_EQ(hoisted->kids[0]->kids[1], args->kids[1]->kids[1]->kids[0]);
    EXPECT_EQ(hoisted->kids[1], args->kids[1]->kids[0]);
}

TEST_F(Expr, StructCallsStoreThroughTheirTemporaryOrTheTarget) {
    Tree *p = parse("sf()");
    ASSERT_EQ(generic_op(p->op), RIGHT);
    EXPECT_EQ(p->kids[0]->op, CALL + B);
    // The second kid of a struct call is the address where the result is stored. Used as a plain
    // expression, the call gets a temporary there, and the RIGHT then fetches the struct from it.
    Symbol *temporary = p->kids[0]->kids[1]->u.sym;
    EXPECT_TRUE(temporary->temporary);
    EXPECT_EQ(p->kids[1]->op, INDIR + B);
    EXPECT_EQ(p->kids[1]->kids[0]->u.sym, temporary);

    Tree *q = parse("s = sf()");
    // the call gets the address of s and its own temporary goes back to the pool, so the
    // next struct temporary is that one again, not a new generated symbol
    EXPECT_EQ(show(q), "INDIRB(RIGHT(CALLB(ADDRGP sf, ADDRGP s), ADDRGP s))");
    // Asking for 0 labels reads the counter and leaves it in place. The same value after
    // make_temporary shows that no new name was generated, so the symbol came from the released
    // ones. It differs from the temporary of the first call, which is still in use.
    int numbers_used = next_label(0);
    Symbol *next = make_temporary(AUTO, struct_type);
    EXPECT_NE(next, temporary);
    EXPECT_EQ(next->ref, 0);
    EXPECT_EQ(next_label(0), numbers_used);
    EXPECT_EQ(show(parse("s = t")), "ASGNB(ADDRGP s, INDIRB(ADDRGP t))");
}

TEST_F(Expr, BitFieldsAreCutToTheirWidth) {
    // The value of an assignment to a field is what the field can hold. An unsigned field of 3
    // bits is masked with 7. A signed one is shifted left and back by 16 - 3 = 13, which also
    // spreads its sign bit. The constant 1 fits and needs no cut.
    EXPECT_EQ(shape("bf.ub = i"), "ASGNI(FIELD(INDIRI(ADDRGP bf)), BANDU(CVIU(INDIRI(ADDRGP i)), CNSTU 7))");
    EXPECT_EQ(shape("bf.sb = i"), "ASGNI(FIELD(INDIRI(ADDRGP bf)), RSHI(LSHI(INDIRI(ADDRGP i), CNSTI 13), CNSTI 13))");
    EXPECT_EQ(shape("bf.sb = 1"), "ASGNI(FIELD(INDIRI(ADDRGP bf)), CNSTI 1)");
    // a field tested against 0 is masked in its unit
    EXPECT_EQ(shape("bf.ub == 0"), "EQI(BANDU(INDIRI(ADDRGP bf), CNSTU 56), CNSTU 0)");
    EXPECT_EQ(shape("bf.sb != 0"), "NEI(BANDU(CVIU(INDIRI(ADDRGP bf)), CNSTU 7), CNSTU 0)");
}

TEST_F(Expr, ConstantOffsetsOfNamedObjectsBecomeDerivedAddresses) {
    Tree *p = parse("&buf[2]");
    ASSERT_EQ(p->op, ADDRG + P);
    Symbol *derived = p->u.sym;
    EXPECT_TRUE(derived->computed);
    EXPECT_TRUE(derived->defined);
    // The offset is in bytes, 2 elements * 2, and is written into the assembler name, so the
    // address needs no addition when the program runs.
    EXPECT_STREQ(derived->asm_name, "_buf+4");
    EXPECT_EQ(type_text(p->type), "pointer to int");
    EXPECT_STREQ(parse("&s.hi")->u.sym->asm_name, "_s+2");
    // an offset from a derived address derives from that one
    EXPECT_STREQ(parse("&buf[3] - 1")->u.sym->asm_name, "_buf+6-2");
    EXPECT_EQ(shape("&buf[0]"), "ADDRGP buf");
    // buf[i + 1]: the constant part of the index joins the address
    Tree *q = parse("buf[i + 1]");
    EXPECT_EQ(generic_op(q->kids[0]->op), ADD);
    // The 1 in the index is scaled to 2 bytes and goes into the derived address on the right,
    // which leaves just the scaled i to be added at run time.
    EXPECT_STREQ(q->kids[0]->kids[1]->u.sym->asm_name, "_buf+2");
}

TEST_F(Expr, LocalsAndParametersGetTheirOwnAddressOperators) {
    Symbol *param = declare("prm", int_type, AUTO, PARAM);
    Symbol *local = declare("loc", array_of(int_type, 4, 1), AUTO, LOCAL);
    EXPECT_EQ(shape("prm"), "INDIRI(ADDRFP prm)");
    EXPECT_EQ(shape("loc"), "ADDRLP loc");
    Tree *p = parse("&loc[1]");
    EXPECT_EQ(p->op, ADDRL + P);
    EXPECT_TRUE(local->defined);     // entered with declare_local before its address entry
    // Unlike a global's, the address derived from a local leaves an entry in the code list, with
    // the base symbol and the byte offset 1 * 2 = 2.
    ASSERT_EQ(code_tail->kind, AddressOf);
    EXPECT_EQ(code_tail->u.address.base, local);
    EXPECT_EQ(code_tail->u.address.offset, 2);
    EXPECT_EQ(parse("&prm")->op, ADDRF + P);
    // Taking the address marks the symbol. For the register variable below the operator is refused
    // with an error, and its mark has to stay clear.
    EXPECT_TRUE(param->addressed);
    Symbol *reg = declare("rg", int_type, REGISTER, LOCAL);
    std::string messages;
    parse("&rg", &messages);
    EXPECT_EQ(messages, "1: invalid operand of unary &; `rg' is declared register\n");
    EXPECT_FALSE(reg->addressed);
}

TEST_F(Expr, UndeclaredNames) {
    std::string messages;
    strict_level = 1;
    // A name followed by a call is declared on the spot as an extern function that returns int,
    // without a prototype. The warning for that appears under strict checking.
    Tree *p = parse("newfn(1)", &messages);
    EXPECT_EQ(messages, "1: warning: missing prototype\n");
    EXPECT_EQ(p->op, CALL + I);
    Symbol *fn_symbol = lookup(intern_string("newfn"), identifiers);
    ASSERT_NE(fn_symbol, nullptr);
    EXPECT_EQ(fn_symbol->sclass, EXTERN);
    EXPECT_EQ(type_text(fn_symbol->type), "int function");
    // The implicit declaration is also entered among the externals, with the same type.
    Symbol *external = lookup(intern_string("newfn"), externals);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->type, fn_symbol->type);
    strict_level = 0;
    // Used twice but reported once: the first use enters the name as an int, so the second finds
    // it and the tree is still built.
    p = parse("zz + zz", &messages);
    EXPECT_EQ(messages, "1: undeclared identifier `zz'\n");
    EXPECT_EQ(show(p), "ADDI(INDIRI(ADDRGP zz), INDIRI(ADDRGP zz))");
}

TEST_F(Expr, TypedefNamesAndEnumerationConstants) {
    Symbol *e = declare("RED", int_type, ENUM);
    // The value has to be set after declare, which fills in just the type, class and scope. The
    // name then acts as a constant, so `RED + 1` folds to 7 + 1 = 8.
    e->u.enum_value = 7;
    EXPECT_EQ(shape("RED + 1"), "CNSTI 8");
    declare("word", int_type, TYPEDEF);
    // The class TYPEDEF decides the parse: the parentheses hold a type name, which makes this a
    // cast of ch and not an expression followed by a stray name.
    EXPECT_EQ(shape("(word)ch"), "CVCI(INDIRC(ADDRGP ch))");
    EXPECT_EQ(shape("sizeof(word)"), "CNSTU 2");
}

TEST_F(Expr, ConditionalsChooseTheirType) {
    struct TypeCase {
        const char *text;
        const char *type;
    };
    // A constant 0 takes the pointer type on either side, a void pointer absorbs another object
    // pointer, and the result points to a const type when one of the arms does.
    const TypeCase cases[] = {
        {"i ? ch : d", "double"},
        {"i ? p : 0", "pointer to int"},
        {"i ? 0 : p", "pointer to int"},
        {"i ? p : vp", "pointer to void"},
        {"i ? p : cip", "pointer to const int"},
        {"i ? s : t", "struct pair"},
        {"i ? u : i", "unsigned int"},
    };
    for (const TypeCase &c : cases) EXPECT_EQ(type_text(parse(c.text)->type), c.type) << c.text;
    std::string messages;
    Tree *p = parse("i ? p : cp", &messages);
    EXPECT_EQ(messages, "1: operands of ?: have illegal types `pointer to int' and `pointer to char'\n");
    EXPECT_EQ(p->type, int_type);
    // With arms that do not go together the type falls back to int and the tree has no symbol for
    // the result.
    EXPECT_EQ(p->u.sym, nullptr);
    // A constant condition picks its arm during the parse, so neither a COND nor a temporary is
    // built.
    EXPECT_EQ(shape("1 ? a : b"), "INDIRI(ADDRGP a)");
    EXPECT_EQ(shape("0.0 ? a : b"), "INDIRI(ADDRGP b)");
}

TEST_F(Expr, ValuesOfTestsAndTestsOfValues) {
    Tree *v = parse("a < b");
    Tree *value = as_value(v);
    EXPECT_EQ(generic_op(value->op), COND);
    // The test is not copied: the COND holds the very tree that was passed in. Trees that already
    // have the wanted form, such as w here and v for as_condition at the end, come back as they
    // are.
    EXPECT_EQ(value->kids[0], v);
    Tree *w = parse("a");
    EXPECT_EQ(as_value(w), w);
    EXPECT_EQ(show(as_condition(w)), "NEI(INDIRI(ADDRGP a), CNSTI 0)");
    EXPECT_EQ(show(as_condition(parse("d"))), "NED(INDIRD(ADDRGP d), CNSTD 0)");
    // The operand is promoted before it is compared, so a char is tested as an int.
    EXPECT_EQ(show(as_condition(parse("ch"))), "NEI(CVCI(INDIRC(ADDRGP ch)), CNSTI 0)");
    EXPECT_EQ(as_condition(v), v);
}

TEST_F(Expr, IntegerConstantsForSizesAndLabels) {
    struct IntegerCase {
        const char *text;
        int value;
        const char *messages;
    };
    // The -1 in the result is the fallback passed to parse_integer_constant and appears where the
    // expression is not an integer constant, as for `1 / 0`. Overflow does not lead there: the
    // folded value is kept with a warning, so `2147483647 + 1` wraps to the smallest int and
    // `(char)300` gives 44.
    const IntegerCase cases[] = {
        {"3 + 4", 7, ""},
        {"'A'", 65, ""},
        {"sizeof(int) * 3", 6, ""},
        {"i", -1, "1: integer expression must be constant\n"},
        {"1.5", -1, "1: integer expression must be constant\n"},
        {"2147483647 + 1", -2147483647 - 1, "1: warning: overflow in constant expression\n"},
        {"40000u", 40000, ""},
        {"0x80000000u", -2147483647 - 1, "1: warning: overflow in constant expression\n"},
        {"-(-2147483647 - 1)", -2147483647 - 1, "1: warning: overflow in constant expression\n"},
        {"(char)300", 44, "1: warning: overflow in constant expression\n"},
        {"1 / 0", -1, "1: integer expression must be constant\n"},
    };
    for (const IntegerCase &c : cases) {
        // Starts from a value other than the fallback -1, so a result that was not assigned would
        // show.
        int value = 0;
        std::string messages = stderr_of([&] {
            start(c.text);
            value = parse_integer_constant(0, -1);
        });
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(messages, c.messages) << c.text;
    }
}

TEST_F(Expr, ClosingTokensAreExpectedAndSkippedTo) {
    std::string messages = stderr_of([&] {
        start("(a ] ]) x");
        parse_expression(0);
    });
    EXPECT_EQ(messages, "1: syntax error; found `]' expecting `)'\n1: skipping `]' `]'\n");
    // The two brackets were skipped and the closing parenthesis consumed, so the parse ends on the
    // token after it.
    EXPECT_EQ(t, ID);
    EXPECT_STREQ(token, "x");
    // an identifier is an expression starter: skipping stops there
    messages = stderr_of([&] {
        start("(a b c)");
        parse_expression(0);
    });
    EXPECT_EQ(messages, "1: syntax error; found `b' expecting `)'\n");
    EXPECT_STREQ(token, "b");
}

// The pool holds a limited number of trees, and further ones are taken from an arena. The test
// finds both kinds in one large expression and then checks that a reset starts the pool from its
// first record.
TEST_F(Expr, TreesBeyondThePoolComeFromTheArena) {
    std::string text = "a";
    // 81 names of two trees each, the address and the fetch, and 80 additions come to 242 trees,
    // more than the 100 records tested for below.
    for (int k = 0; k < 80; k++) text += " + a";
    Tree *p = parse(text);
    int in_pool = 0, total = 0;
    Tree *first = p;
    while (first->kids[0] && generic_op(first->op) == ADD) first = first->kids[0];
    Tree *pool_first = first->kids[0];      // the very first tree made: the address of a
    // Addition groups to the left, so the first kids lead from the last addition made down to the
    // first.
    for (Tree *q = p; q && generic_op(q->op) == ADD; q = q->kids[0]) {
        total++;
        if (q >= pool_first && q < pool_first + 100) in_pool++;
    }
    EXPECT_EQ(total, 80);
    EXPECT_LT(in_pool, total);
    EXPECT_GT(in_pool, 0);

    // From here on the records of p may be overwritten, so they are not read again; pool_first is
    // used just as an address to compare with.
    reset_tree_pool();
    start("b");
    // The tree parsed here must not take a pool record. If it did, the reset that follows would
    // hand the same record to make_tree, and the two pointers would be equal.
    Tree *arena_tree = with_arena_trees([](int) { return parse_expression(0); }, 0);
    reset_tree_pool();
    Tree *pool_tree = make_tree(CNST + I, int_type, nullptr, nullptr);
    EXPECT_NE(arena_tree, pool_tree);
    EXPECT_EQ(pool_tree, pool_first);
}

TEST_F(Expr, RetypingToTheSameTypeKeepsTheRecord) {
    Tree *p = parse("a");
    EXPECT_EQ(retype_tree(p, int_type), p);
    Tree *q = retype_tree(p, unsigned_type);
    // A change of type makes another record with the same operator and kids, so other holders of
    // the first tree do not see their type change.
    EXPECT_NE(q, p);
    EXPECT_EQ(q->op, p->op);
    EXPECT_EQ(q->kids[0], p->kids[0]);
}

TEST_F(Expr, CallsAreFoundAnywhereInATree) {
    // The call sits in one arm of a conditional inside an addition, so the search has to go
    // through the kids at any depth. A null tree counts as free of calls.
    EXPECT_TRUE(contains_call(parse("a + (b ? f() : 1)")));
    EXPECT_FALSE(contains_call(parse("a + (b ? c : 1)")));
    EXPECT_FALSE(contains_call(nullptr));
}

TEST_F(Expr, ConstantsPlacedInMemoryAreSharedPerValue) {
    Tree *c1 = parse("2.5");
    Tree *c2 = parse("2.5");
    Tree *m1 = constant_to_static(c1);
    Tree *m2 = constant_to_static(c2);
    EXPECT_EQ(m1->op, INDIR + D);
    EXPECT_EQ(m1->kids[0]->op, ADDRG + P);
    // Both fetches read the same object because the values are equal; 3.5 has to get another one.
    // The constants become loads through an address, as the two checks above show.
    EXPECT_EQ(m1->kids[0]->u.sym, m2->kids[0]->u.sym);
    EXPECT_NE(m1->kids[0]->u.sym, constant_to_static(parse("3.5"))->kids[0]->u.sym);
}

TEST_F(Expr, SequencesAndTheirRightmostKid) {
    Tree *a = parse("a"), *b = parse("b");
    // A missing side gives the other tree back unchanged, with no RIGHT around it. At least one
    // must be present: the death test below shows that two nulls stop the program.
    EXPECT_EQ(sequence_trees(nullptr, b), b);
    EXPECT_EQ(sequence_trees(a, nullptr), a);
    EXPECT_EQ(show(sequence_trees(parse("f()"), b)), "RIGHT(CALLI(ADDRGP f), INDIRI(ADDRGP b))");
    // Neither level has a second kid, so rightmost_kid has to fall back to the first kid twice to
    // arrive at a.
    Tree *r = make_tree(RIGHT, int_type, make_tree(RIGHT, int_type, a, nullptr), nullptr);
    EXPECT_EQ(rightmost_kid(r), a);
}

TEST_F(Expr, FunctionNamesInMessages) {
    // A function reached by its own name is quoted in messages. One reached through a pointer has
    // no name to give, and the general words take its place.
    EXPECT_STREQ(function_name_text(decay(parse("f"))), "`f'");
    EXPECT_STREQ(function_name_text(parse("*pf")), "a function");
}

// Internal checks stop the compilation with the module's path and the check's line.
TEST(ExprDeathTest, InternalChecksNameTheirSourceAndLine) {
    // This test does not use the fixture and may be the first or the only one to run, so it sets
    // up the types itself.
    if (!char_type) init_types();
    // The check ends the process, so EXPECT_EXIT runs the call in a child and matches its error
    // output. The backslashes are doubled once for C++ and once for the regular expression; the
    // pattern stands for `..\..\c\tree`. The numbers are part of the expected message, so they
    // have to agree with those the modules report.
    EXPECT_EXIT(side_effects_only(make_tree(LOAD + I, int_type, nullptr, nullptr)), testing::ExitedWithCode(1),
                "compiler error in \\.\\.\\\\\\.\\.\\\\c\\\\tree--assertion failure at line 207");
    EXPECT_EXIT(side_effects_only(make_tree(COND, int_type, nullptr, nullptr)), testing::ExitedWithCode(1),
                "tree--assertion failure at line 151");
    EXPECT_EXIT(rightmost_kid(make_tree(RIGHT, int_type, nullptr, nullptr)), testing::ExitedWithCode(1),
                "expr--assertion failure at line 876");
    EXPECT_EXIT(sequence_trees(nullptr, nullptr), testing::ExitedWithCode(1), "expr--assertion failure at line 867");
    EXPECT_EXIT(simplify(ASGN + I, int_type, nullptr, nullptr), testing::ExitedWithCode(1),
                "simp--assertion failure at line 489");
    EXPECT_EXIT(report_type_error(CALL, nullptr, nullptr), testing::ExitedWithCode(1),
                "enode--assertion failure at line 364");
    // The tree has a struct type and no kids. The type alone is what convert has to refuse, as a
    // struct has no conversion to int.
    Tree *s = make_tree(INDIR + B, tag_type(STRUCT, intern_string("pair")), nullptr, nullptr);
    EXPECT_EXIT(convert(s, int_type), testing::ExitedWithCode(1), "expr--assertion failure at line 277");
}

}  // namespace
