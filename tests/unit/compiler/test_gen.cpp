// Unit tests of the code generator: data lines, frames, parameters, registers and blocks,
// and the instruction lines of statement forests at the four optimisation levels. Trees and
// code lists are built by hand and whole functions are generated through emit_function.
#include "support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace support;

// Brings the compiler's globals to a known state before a function is built by hand. The null tree
// ends a forest left pending before the arena is released; the fresh label table lets tests reuse
// small numbers such as 7 and 8; and error_count must be 0, or emit_function would stop after
// ENTER. Symbols and trees made in the function arena before this call are no longer valid.
void start_function(int level_of_optimisation) {
    ensure_compiler();
    tree_to_code(nullptr, 0, 0);
    release_arena(&function_arena);
    reset_code_list();
    labels = new_table(nullptr, LABELS);
    level = LOCAL;
    error_count = 0;
    opt_level = level_of_optimisation;
}

// The symbol lives in the permanent arena and so outlasts start_function. define_symbol gives it
// its assembler name, for example "_x" for "x".
Symbol *global(const char *name, Type *ty) {
    Symbol *p = new_record<Symbol>(&permanent_arena);
    p->name = intern_string(name);
    p->scope = GLOBAL;
    p->type = ty;
    define_symbol(p);
    return p;
}

Symbol *local(const char *name, Type *ty, int sclass = AUTO, int scope = LOCAL) {
    Symbol *p = new_record<Symbol>(&function_arena);
    p->name = intern_string(name);
    p->scope = uint16_t(scope);
    p->sclass = uint8_t(sclass);
    p->type = ty;
    // A local whose ref is 0 gets no storage, so the helper starts with a high count; tests that
    // need an unused local set it back to 0.
    p->ref = 1000;
    return p;
}

// Unsigned values use the operators of the signed suffix, so an unsigned load becomes INDIR + I;
// the other suffixes are added unchanged.
int load_op(Type *ty) {
    int suffix = type_suffix(ty);
    return INDIR + (suffix == U ? I : suffix);
}

Tree *load(Symbol *p) { return tree(load_op(p->type), p->type, address(p)); }

Tree *int_tree(int n) {
    Tree *t = tree(CNST + I, int_type);
    t->u.v.i = n;
    return t;
}

// The result is itself a tree with the type of p, so one assignment can be the value of another,
// as in x = y = a + b.
Tree *assign(Symbol *p, Tree *value) {
    int suffix = type_suffix(p->type);
    return tree(ASGN + (suffix == U ? I : suffix), p->type, address(p), value);
}

// The operator is fixed at CALL + I, so this helper suits functions that return an int, as g does
// in the tests here.
Tree *call(Symbol *f, Tree *arguments = nullptr) {
    return tree(CALL + I, return_type(f->type), address(f), arguments);
}

// One element more than the symbols is allocated for the closing null pointer, so an empty vector
// gives an array of just the terminator.
Symbol **symbol_array(std::vector<Symbol *> symbols) {
    Symbol **array = static_cast<Symbol **>(allocate((symbols.size() + 1) * sizeof(Symbol *), &function_arena));
    for (size_t i = 0; i < symbols.size(); i++) array[i] = symbols[i];
    array[symbols.size()] = nullptr;
    return array;
}

// The block records the global level as it stands now, so a test that nests blocks must set level
// before it calls this.
void open_block(std::vector<Symbol *> locals) {
    CodeEntry *e = new_code_entry(BlockOpen);
    e->u.block.level = int16_t(level);
    e->u.block.locals = symbol_array(locals);
}

void close_block() { new_code_entry(BlockClose); }

Symbol *function(const char *name, Type *result = int_type) {
    return global(name, function_returning(result, nullptr));
}

// The caller list holds the parameters as passed and the callee list as the body uses them; either
// defaults to an empty array. The flush has to come before the capture is read, because generated
// lines wait in the output buffer.
std::string generate(Symbol *f, Symbol **caller = nullptr, Symbol **callee = nullptr) {
    testing::internal::CaptureStdout();
    emit_function(f, caller ? caller : symbol_array({}), callee ? callee : symbol_array({}), 0);
    flush_output();
    return testing::internal::GetCapturedStdout();
}

// A function of one block holding the locals, whose statements are the given trees.
std::string function_of(std::vector<Tree *> statements, std::vector<Symbol *> locals = {}) {
    // The function is named f, so expected texts begin with "_f". The statements become code
    // entries between the opening and closing block entries, in the order given.
    Symbol *f = function("f");
    new_code_entry(SourcePoint);
    open_block(locals);
    for (Tree *s : statements) tree_to_code(s, 0, 0);
    close_block();
    return generate(f);
}

std::string data_lines(void (*write)()) {
    testing::internal::CaptureStdout();
    write();
    flush_output();
    return testing::internal::GetCapturedStdout();
}

TEST(DataLines, ConstantsByTypeSuffix) {
    ensure_compiler();
    auto value = [](int n) {
        ConstValue v{};
        v.i = n;
        return v;
    };
    ConstValue half{}, three_quarters{};
    half.f = 1.5f;
    three_quarters.d = -0.75;
    // Char values are cut to one byte, so -1 gives 255 and 300 gives 300 - 256 = 44, and a short
    // -1 is cut to 65535. Unsigned and pointer values are written in hexadecimal, floating ones
    // with six decimals.
    struct Row {
        int suffix;
        ConstValue v;
        const char *line;
    } rows[] = {
        {I, value(-1), "\tDW(-1)\n"},    {U, value(65535), "\tDW($ffff)\n"},
        {C, value(-1), "\tDB(255)\n"},   {S, value(-1), "\tDB(65535)\n"},
        {P, value(0), "\tDW($0)\n"},     {F, half, "\tDF(1.500000)\n"},
        {D, three_quarters, "\tDF(-0.750000)\n"}, {C, value(300), "\tDB(44)\n"},
    };
    for (const Row &row : rows) {
        testing::internal::CaptureStdout();
        emit_constant(row.suffix, row.v);
        flush_output();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.line);
    }
}

TEST(DataLines, AnUnknownSuffixIsAnInternalError) {
    ensure_compiler();
    ConstValue v{};
    // The expected pattern accepts any line number, so the test depends on the message and the
    // exit status but not on where the check stands in the generator.
    EXPECT_EXIT(emit_constant(8, v), testing::ExitedWithCode(1),
                "compiler error in \\.\\.\\\\\\.\\.\\\\c\\\\gen--assertion failure at line [0-9]+");
}

TEST(DataLines, StringsSplitIntoTextAndByteRuns) {
    ensure_compiler();
    // Printable characters gather into STRING lines and the rest into BYTE lines, in order. A
    // semicolon goes out as $3b although it is printable, while a quote or backslash stays in the
    // text behind a backslash. Strings holding a zero byte are built with an explicit length, as
    // the plain constructor would stop at it.
    struct Row {
        std::string bytes;
        const char *lines;
    } rows[] = {
        {std::string("\0", 1), "\tBYTE $0\n"},
        {std::string("a;b\"c\n\0", 7), "\tSTRING \"a\"\n\tBYTE $3b\n\tSTRING \"b\\\"c\"\n\tBYTE $a,$0\n"},
        {"\t\x01\x7fhi", "\tBYTE $9,$1,$7f\n\tSTRING \"hi\"\n"},
        {"back\\slash", "\tSTRING \"back\\\\slash\"\n"},
        {"caf\xe9!", "\tSTRING \"caf\"\n\tBYTE $e9\n\tSTRING \"!\"\n"},
        {"", ""},
    };
    for (const Row &row : rows) {
        testing::internal::CaptureStdout();
        emit_string(int(row.bytes.size()), row.bytes.data());
        flush_output();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.lines);
    }
    // A long run of text must stay one STRING line; 300 characters are not split.
    std::string long_text(300, 'x');
    testing::internal::CaptureStdout();
    emit_string(300, long_text.data());
    flush_output();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tSTRING \"" + long_text + "\"\n");
}

TEST(DataLines, LabelsAddressesAndSpace) {
    ensure_compiler();
    std::string text = data_lines([] {
        Symbol *table = global("table", int_type);
        define_global(table);
        emit_address(table);
        emit_space(3);
    });
    EXPECT_EQ(text, "_table\n\tDW(_table)\n\tZERO(3)\n");
}

TEST(Frames, DerivedAddressesKeepTheBaseMode) {
    ensure_compiler();
    Symbol *slot = local("s", int_type), *derived = local("d", int_type);
    slot->asm_name = "(fp),8";
    slot->address_mode = 'A';
    // The derived name is the base name followed by the signed offset: -2 supplies its own minus
    // sign, and a positive offset or zero gets a plus, so an offset of 0 still gives "_buf+0".
    define_address(derived, slot, -2);
    EXPECT_STREQ(derived->asm_name, "(fp),8-2");
    EXPECT_EQ(derived->address_mode, 'A');
    Symbol *buf = global("buf", array_of(char_type, 10, 1));
    define_address(derived, buf, 4);
    EXPECT_STREQ(derived->asm_name, "_buf+4");
    // derived is reused, so its mode must change from the 'A' of the slot to the 'C' of the
    // global.
    EXPECT_EQ(derived->address_mode, 'C');
    define_address(derived, buf, 0);
    EXPECT_STREQ(derived->asm_name, "_buf+0");
}

// ENTER takes the number of registers and the frame size, which is 6 bytes when there are no
// locals. Level 0 first puts the constant into tmp0, level 1 writes it straight into the return,
// and from level 2 a function that needs no frame drops ENTER and uses RETW in place of LEAVEW.
TEST(Frames, ReturningAConstant) {
    struct Row {
        int level;
        const char *text;
    } rows[] = {
        {0, "_f\n\tENTER(0,6)\n\tCNST_CD(1,tmp0)\n\tLEAVEW_D(tmp0)\n"},
        {1, "_f\n\tENTER(0,6)\n\tLEAVEW_C(1)\n"},
        {2, "_f\n\tRETW_C(1)\n"},
        {3, "_f\n\tRETW_C(1)\n"},
    };
    for (const Row &row : rows) {
        start_function(row.level);
        EXPECT_EQ(function_of({tree(RET + I, int_type, int_tree(1))}), row.text) << row.level;
    }
}

TEST(Frames, OneIntParameterIsAtTheArgumentPointer) {
    struct Row {
        int level;
        const char *text;
    } rows[] = {
        {0, "_g\n\tENTER(0,6)\n\tADDR_AD((ap),0,tmp0)\n\tINDIRW_ZD(tmp0,tmp0)\n\tLEAVEW_D(tmp0)\n"},
        {1, "_g\n\tENTER(0,6)\n\tINDIRW_AD((ap),0,tmp0)\n\tLEAVEW_D(tmp0)\n"},
        {2, "_g\n\tENTER(0,6)\n\tINDIRW_AD((ap),0,tmp0)\n\tLEAVEW_D(tmp0)\n"},
        {3, "_g\n\tENTER(0,6)\n\tLEAVEW_I((ap),0)\n"},
    };
    for (const Row &row : rows) {
        start_function(row.level);
        Symbol *g = function("g");
        // A parameter is described by two symbols, one for how the body uses it and one for how
        // the caller passed it; here both have the same type, so no conversion is written.
        Symbol *used = local("p", int_type, AUTO, PARAM), *passed = local("p", int_type, AUTO, PARAM);
        new_code_entry(SourcePoint);
        open_block({});
        tree_to_code(tree(RET + I, int_type, load(used)), 0, 0);
        close_block();
        EXPECT_EQ(generate(g, symbol_array({passed}), symbol_array({used})), row.text) << row.level;
        EXPECT_STREQ(passed->asm_name, "(ap),0");
    }
}

TEST(Frames, ParametersFollowEachOtherBySize) {
    start_function(1);
    Symbol *g = function("g");
    Symbol *c = local("c", int_type, AUTO, PARAM), *i = local("i", int_type, AUTO, PARAM);
    Symbol *c_passed = local("c", int_type, AUTO, PARAM), *i_passed = local("i", int_type, AUTO, PARAM);
    new_code_entry(SourcePoint);
    open_block({});
    tree_to_code(tree(RET + V, void_type), 0, 0);
    close_block();
    EXPECT_EQ(generate(g, symbol_array({c_passed, i_passed}), symbol_array({c, i})), "_g\n\tENTER(0,6)\n\tLEAVE\n");
    EXPECT_STREQ(c->asm_name, "(ap),0");
    // The first int takes 2 bytes, so the second parameter starts at offset 2.
    EXPECT_STREQ(i->asm_name, "(ap),2");
}

TEST(Frames, RegisterLocalsAtLevelTwoAndUp) {
    struct Row {
        int level;
        const char *text;
    } rows[] = {
        {0, "_f\n\tENTER(0,8)\n\tADDR_AD((fp),6,tmp0)\n\tCNST_CD(5,tmp1)\n\tASGNW_DZ(tmp1,tmp0)\n"},
        {1, "_f\n\tENTER(0,8)\n\tASGNW_CA(5,(fp),6)\n"},
        {2, "_f\n\tENTER(1,6)\n\tASGNW_CC(5,reg0)\n"},
    };
    for (const Row &row : rows) {
        start_function(row.level);
        Symbol *i = local("i", int_type, REGISTER);
        EXPECT_EQ(function_of({assign(i, int_tree(5))}, {i}), row.text) << row.level;
    }
}

TEST(Frames, TheNinthRegisterLocalLivesInTheFrame) {
    start_function(2);
    std::vector<Symbol *> locals;
    // Eight locals fill reg0 to reg7. locals[8] is the ninth, so it falls back to (fp),6 and adds
    // 2 bytes to the frame.
    for (int n = 0; n < 9; n++) locals.push_back(local("r", int_type, REGISTER));
    std::string text = function_of({assign(locals[7], int_tree(1)), assign(locals[8], int_tree(2))}, locals);
    EXPECT_EQ(text, "_f\n\tENTER(8,8)\n\tASGNW_CC(1,reg7)\n\tASGNW_CA(2,(fp),6)\n");
}

TEST(Frames, UnusedLocalsGetNoStorage) {
    start_function(1);
    Symbol *unused = local("u", int_type), *used = local("v", int_type);
    // Were storage given to the unused local, v would move to (fp),8 and the frame would grow to
    // 10 bytes.
    unused->ref = 0;
    std::string text = function_of({assign(used, int_tree(1))}, {unused, used});
    EXPECT_EQ(text, "_f\n\tENTER(0,8)\n\tASGNW_CA(1,(fp),6)\n");
}

TEST(Frames, SiblingBlocksShareTheirFrameBytes) {
    start_function(1);
    Symbol *f = function("f");
    Symbol *a = local("a", int_type, AUTO, LOCAL + 1), *b = local("b", int_type, AUTO, LOCAL + 1);
    new_code_entry(SourcePoint);
    open_block({});
    // Raised before the inner blocks open, since open_block stores the current level, and matching
    // the scope given to a and b.
    level = LOCAL + 1;
    open_block({a});
    tree_to_code(assign(a, int_tree(1)), 0, 0);
    close_block();
    open_block({b});
    tree_to_code(assign(b, int_tree(2)), 0, 0);
    close_block();
    level = LOCAL;
    close_block();
    // The two blocks are never open together, so a and b can both sit at (fp),6 and the frame
    // needs 8 bytes, not 10.
    EXPECT_EQ(generate(f), "_f\n\tENTER(0,8)\n\tASGNW_CA(1,(fp),6)\n\tASGNW_CA(2,(fp),6)\n");
}

TEST(Frames, AStructResultKeepsTheCallersBlockAddress) {
    start_function(2);
    Type *s = tag_type(STRUCT, intern_string("pair"));
    Symbol *f = function("make", s);
    Symbol *hidden = local("1", pointer_to(s));
    // A ref of 0 would normally mean no storage, yet this symbol must get a slot, because the
    // address handed over in op1 is saved there on entry. It stays in the frame even at level 2.
    hidden->ref = 0;
    hidden->referenced = 1;
    new_code_entry(SourcePoint);
    open_block({hidden});
    tree_to_code(tree(RET + V, void_type), 0, 0);
    close_block();
    EXPECT_EQ(generate(f), "_make\n\tENTER(0,8)\n\tMOVW_DI(op1,(fp),6)\n\tLEAVE\n");
    EXPECT_STREQ(hidden->asm_name, "(fp),6");
}

TEST(Frames, AfterAnErrorOnlyTheLabelAndEnterAreWritten) {
    start_function(1);
    Symbol *x = global("x", int_type);
    Symbol *f = function("f");
    new_code_entry(SourcePoint);
    open_block({});
    tree_to_code(assign(x, int_tree(1)), 0, 0);
    close_block();
    // Set only after the body is built and cleared again after generating, so that neither the
    // building nor a later test sees the error.
    error_count = 1;
    std::string text = generate(f);
    error_count = 0;
    // With an error counted, the body is skipped along with the closing LEAVE, and the frame size
    // is written as 0.
    EXPECT_EQ(text, "_f\n\tENTER(0,0)\n");
}

TEST(Instructions, SumOfTwoGlobals) {
    struct Row {
        int level;
        const char *text;
    } rows[] = {
        {0, "_f\n\tENTER(0,6)\n\tADDR_CD(_x,tmp0)\n\tADDR_CD(_a,tmp1)\n\tINDIRW_ZD(tmp1,tmp1)\n"
            "\tADDR_CD(_b,tmp2)\n\tINDIRW_ZD(tmp2,tmp2)\n\tADDW_DDD(tmp1,tmp2,tmp1)\n\tASGNW_DZ(tmp1,tmp0)\n"},
        {1, "_f\n\tENTER(0,6)\n\tINDIRW_CD(_a,tmp0)\n\tINDIRW_CD(_b,tmp1)\n\tADDW_DDD(tmp0,tmp1,tmp0)\n"
            "\tASGNW_DC(tmp0,_x)\n"},
        {2, "_f\n\tINDIRW_CD(_a,tmp0)\n\tINDIRW_CD(_b,tmp1)\n\tADDW_DDD(tmp0,tmp1,tmp0)\n\tASGNW_DC(tmp0,_x)\n"},
        {3, "_f\n\tADDW_DDD(_a,_b,_x)\n"},
    };
    for (const Row &row : rows) {
        start_function(row.level);
        Symbol *x = global("x", int_type), *a = global("a", int_type), *b = global("b", int_type);
        EXPECT_EQ(function_of({assign(x, tree(ADD + I, int_type, load(a), load(b)))}), row.text) << row.level;
    }
}

TEST(Instructions, IncrementsAndDecrementsInPlace) {
    start_function(3);
    Symbol *i = global("i", int_type);
    // Builds v = v + 1 or v = v - 1, the shape that level 3 can turn into a single increment or
    // decrement.
    auto step = [](Symbol *v, int op) { return assign(v, tree(op, int_type, load(v), int_tree(1))); };
    // A global is stepped with the _D form and a register variable with the _Z form.
    EXPECT_EQ(function_of({step(i, ADD + I), step(i, SUB + I)}), "_f\n\tINCW_D(_i)\n\tDECW_D(_i)\n");

    start_function(3);
    Symbol *r = local("r", int_type, REGISTER);
    EXPECT_EQ(function_of({step(r, ADD + I)}, {r}), "_f\n\tENTER(1,6)\n\tINCW_Z(reg0)\n");

    start_function(3);
    Symbol *l = local("l", int_type);
    // A local in the frame gets neither short form here; it becomes a three-operand addition that
    // reads and writes the same slot.
    EXPECT_EQ(function_of({step(l, ADD + I)}, {l}), "_f\n\tENTER(0,8)\n\tADDW_ICI((fp),6,1,(fp),6)\n");
}

TEST(Instructions, ComparisonWithZero) {
    struct Row {
        int level;
        const char *line;
    } rows[] = {
        {1, "\tNEW_DC(tmp0,0,L5)\n"},
        {2, "\tNE0W_D(tmp0,L5)\n"},
    };
    for (const Row &row : rows) {
        start_function(row.level);
        Symbol *x = global("x", int_type);
        Symbol *f = function("f");
        new_code_entry(SourcePoint);
        open_block({});
        // The last argument is the label for a false result, so x == 0 is tested by its opposite:
        // NE jumps to L5 and execution falls through when x is zero.
        tree_to_code(tree(EQ + I, int_type, load(x), int_tree(0)), 0, 5);
        close_block();
        std::string text = generate(f);
        // Only the load and the comparison are looked for, so the lines around them may differ
        // between the levels.
        EXPECT_NE(text.find("\tINDIRW_CD(_x,tmp0)\n" + std::string(row.line)), std::string::npos) << text;
    }
}

TEST(Instructions, LevelTwoShortForms) {
    struct Row {
        int level;
        const char *text;
    } rows[] = {
        {1, "_f\n\tENTER(0,6)\n\tINDIRW_CD(_i,tmp0)\n\tCWB_DD(tmp0,tmp0)\n\tASGNB_DC(tmp0,_c)\n"
            "\tINDIRW_CD(_i,tmp0)\n\tLSHW_DCD(tmp0,1,tmp0)\n\tASGNW_DC(tmp0,_i)\n"},
        {2, "_f\n\tINDIRW_CD(_i,tmp0)\n\tASGNB_DC(tmp0,_c)\n"
            "\tINDIRW_CD(_i,tmp0)\n\tLSH1W_DD(tmp0,tmp0)\n\tASGNW_DC(tmp0,_i)\n"},
    };
    for (const Row &row : rows) {
        start_function(row.level);
        Symbol *c = global("c", char_type), *i = global("i", int_type);
        // The store writes a single byte, so at level 2 the separate CWB conversion of the int can
        // be left out.
        Tree *narrow = assign(c, tree(CVI + C, char_type, load(i)));
        // A shift by exactly 1 has a form without a count operand, used from level 2.
        Tree *doubled = assign(i, tree(LSH + I, int_type, load(i), int_tree(1)));
        EXPECT_EQ(function_of({narrow, doubled}), row.text) << row.level;
    }
}

TEST(Instructions, ACharLoadThroughAPointerInATemporary) {
    start_function(1);
    Symbol *p = global("p", pointer_to(char_type)), *c = global("c", char_type);
    Tree *through = tree(INDIR + C, char_type, load(p));
    // tmp0 holds the pointer and then receives the char loaded through it, so the second load
    // reads and writes the same register.
    EXPECT_EQ(function_of({assign(c, through)}),
              "_f\n\tENTER(0,6)\n\tINDIRW_CD(_p,tmp0)\n\tINDIRB_ZD(tmp0,tmp0)\n\tASGNB_DC(tmp0,_c)\n");
}

TEST(Instructions, FloatingValuesLiveInFrameTemporaries) {
    start_function(1);
    Symbol *x = global("x", float_type), *a = global("a", float_type), *b = global("b", float_type);
    Tree *sum = tree(ADD + F, float_type, tree(INDIR + F, float_type, address(a)),
                     tree(INDIR + F, float_type, address(b)));
    // Each float takes 4 bytes: the operands go to offsets 6 and 10 and the sum to 14, so the
    // frame is 6 + 3 * 4 = 18 bytes. No tmp register appears.
    EXPECT_EQ(function_of({tree(ASGN + F, float_type, address(x), sum)}),
              "_f\n\tENTER(0,18)\n\tINDIRF_CI(_a,(fp),6)\n\tINDIRF_CI(_b,(fp),10)\n"
              "\tADDF_III((fp),6,(fp),10,(fp),14)\n\tASGNF_IC((fp),14,_x)\n");
}

TEST(Instructions, CallsArgumentsAndDiscardedResults) {
    start_function(1);
    Symbol *g = function("g"), *a = global("a", int_type), *x = global("x", int_type);
    Tree *with_argument = call(g, tree(ARG + I, int_type, load(a)));
    // The result of the first call is not used, so it becomes CALLV, whose 2 is the size of the
    // int argument stored at (sp),0. The second has no arguments and leaves its result in tmp0 for
    // the assignment.
    EXPECT_EQ(function_of({with_argument, assign(x, call(g))}),
              "_f\n\tENTER(0,6)\n\tINDIRW_CD(_a,tmp0)\n\tARGW_D(tmp0,(sp),0)\n\tCALLV_C(_g,2)\n"
              "\tCALLW_CD(_g,0,tmp0)\n\tASGNW_DC(tmp0,_x)\n");
}

TEST(Instructions, TheNinthLiveValueTakesAFrameSlot) {
    start_function(1);
    std::vector<Symbol *> v;
    for (int n = 1; n <= 9; n++) v.push_back(global(format_string("v%d", n), int_type));
    Tree *sum = load(v[8]);
    // The sum nests to the right, as v1 + (v2 + ... (v8 + v9)), so no addition can be done until
    // v9 is loaded. v1 to v8 then hold tmp0 to tmp7, and v9 has to go to the frame at (fp),6.
    for (int n = 7; n >= 0; n--) sum = tree(ADD + I, int_type, load(v[n]), sum);
    std::string text = function_of({assign(global("x", int_type), sum)});
    EXPECT_NE(text.find("\tENTER(0,8)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tINDIRW_CD(_v8,tmp7)\n\tINDIRW_CI(_v9,(fp),6)\n\tADDW_DID(tmp7,(fp),6,tmp7)\n"),
              std::string::npos)
        << text;
}

TEST(Instructions, ThirtyThreeLiveValuesAreTooComplex) {
    start_function(1);
    // Loads of one variable would be shared; loads of a volatile one are not.
    Symbol *w = global("w", qualify(VOLATILE, int_type));
    Tree *chain = tree(INDIR + I, int_type, address(w));
    // The 32 left operands wait for the innermost load, which makes 33 values alive at once. The
    // generator gives up with a message and exit status 1.
    for (int n = 0; n < 32; n++) chain = tree(ADD + I, int_type, tree(INDIR + I, int_type, address(w)), chain);
    EXPECT_EXIT(function_of({assign(global("x", int_type), chain)}), testing::ExitedWithCode(1),
                "^Too complex expression: ");
}

TEST(Instructions, LabelsAreWrittenUnderTheLabelTheyStandFor) {
    start_function(1);
    Symbol *x = global("x", int_type);
    Symbol *f = function("f");
    new_code_entry(SourcePoint);
    open_block({});
    tree_to_code(tree(LT + I, int_type, load(x), int_tree(3)), 7, 0);
    append_root(jump_node(7));
    // The null tree closes the forest, so the comparison and the jump enter the code list ahead of
    // the label mark made next.
    tree_to_code(nullptr, 0, 0);
    CodeEntry *mark = new_code_entry(LabelMark);
    mark->u.forest = make_node(LABEL + V, nullptr, nullptr, label_symbol(8));
    close_block();
    // Label 7 is equated after the code that uses it was built, so the name has to be resolved
    // when the lines are written: both the comparison and the jump to 7 come out as L8.
    label_symbol(7)->u.l.equated_to = label_symbol(8);
    EXPECT_EQ(generate(f), "_f\n\tENTER(0,6)\n\tINDIRW_CD(_x,tmp0)\n\tLTI_DC(tmp0,3,L8)\n\tJUMP_C(L8)\nL8\n");
}

TEST(Instructions, JumpTablesFillTheHolesWithTheDefault) {
    start_function(1);
    Symbol *f = function("f");
    // The table has one entry for each value from 1 to 5, and that is why the array has five
    // elements for three cases.
    Symbol *table = new_generated_symbol(STATIC, array_of(void_ptr_type, 5, 1), GLOBAL);
    static int values[] = {1, 2, 5};
    Symbol **cases = symbol_array({label_symbol(10), label_symbol(11), label_symbol(12)});
    // The default label stands for another one, so the holes at 3 and 4 must be written as L14 and
    // not L13.
    label_symbol(13)->u.l.equated_to = label_symbol(14);
    new_code_entry(SourcePoint);
    open_block({});
    CodeEntry *e = new_code_entry(JumpTable);
    e->u.table.table = table;
    e->u.table.default_label = label_symbol(13);
    e->u.table.count = 3;
    e->u.table.values = values;
    e->u.table.labels = cases;
    close_block();
    // The table symbol has a generated name, so the expected text takes it from asm_name instead
    // of spelling it out.
    EXPECT_EQ(generate(f), std::string("_f\n\tENTER(0,6)\n") + table->asm_name +
                               "\n\tDW(L10)\n\tDW(L11)\n\tDW(L14)\n\tDW(L14)\n\tDW(L12)\n");
}

TEST(Frames, ACharParameterIsConvertedFromThePassedInt) {
    start_function(1);
    Symbol *g = function("g");
    Symbol *c = local("c", char_type, AUTO, PARAM), *i = local("i", int_type, AUTO, PARAM);
    // Both arguments are passed as ints while the body sees c as a char. The word at (ap),0 is
    // therefore loaded, narrowed and stored back as a byte in the same place; i needs no such
    // step.
    Symbol *c_passed = local("c", int_type, AUTO, PARAM), *i_passed = local("i", int_type, AUTO, PARAM);
    new_code_entry(SourcePoint);
    open_block({});
    tree_to_code(tree(RET + V, void_type), 0, 0);
    close_block();
    EXPECT_EQ(generate(g, symbol_array({c_passed, i_passed}), symbol_array({c, i})),
              "_g\n\tENTER(0,6)\n\tINDIRW_AD((ap),0,tmp0)\n\tCWB_DD(tmp0,tmp0)\n\tASGNB_DA(tmp0,(ap),0)\n\tLEAVE\n");
    EXPECT_STREQ(c->asm_name, "(ap),0");
    // The offset follows the passed type: c takes up 2 bytes as an int, although the body uses it
    // as a single-byte char.
    EXPECT_STREQ(i_passed->asm_name, "(ap),2");
}

TEST(Frames, ARegisterParameterIsCopiedIntoItsRegister) {
    start_function(2);
    Symbol *g = function("g");
    // The caller leaves the value at (ap),0 but the body expects it in reg0, so the copy has to
    // come before the first statement that reads it.
    Symbol *used = local("p", int_type, REGISTER, PARAM), *passed = local("p", int_type, AUTO, PARAM);
    new_code_entry(SourcePoint);
    open_block({});
    tree_to_code(tree(RET + I, int_type, load(used)), 0, 0);
    close_block();
    EXPECT_EQ(generate(g, symbol_array({passed}), symbol_array({used})),
              "_g\n\tENTER(1,6)\n\tINDIRW_AD((ap),0,tmp0)\n\tASGNW_DC(tmp0,reg0)\n"
              "\tINDIRW_CD(reg0,tmp0)\n\tLEAVEW_D(tmp0)\n");
}

// A value computed into one variable and stored again into another lives in the first
// variable; its temporary must not stay taken, or a long function would run out of them.
TEST(Instructions, AValueStoredTwiceGivesItsTemporaryBack) {
    start_function(3);
    Symbol *a = global("a", int_type), *b = global("b", int_type);
    Symbol *x = global("x", int_type), *y = global("y", int_type);
    std::vector<Tree *> statements;
    // Nine statements are one more than the eight registers tmp0 to tmp7. If each kept a
    // temporary, the ninth would need a frame slot, and "(fp)" would show up in the text.
    for (int n = 0; n < 9; n++) statements.push_back(assign(x, assign(y, tree(ADD + I, int_type, load(a), load(b)))));
    std::string text = function_of(statements);
    EXPECT_EQ(text.find("(fp)"), std::string::npos) << text;
    EXPECT_EQ(text.find("ENTER"), std::string::npos) << text;
    // Searching backwards from position 0 can only match at the very start, so this checks how the
    // text begins. The sum goes straight into _y and is copied from there to _x, with no temporary
    // named.
    EXPECT_EQ(text.rfind("_f\n\tADDW_DDD(_a,_b,_y)\n\tASGNW_DC(_y,_x)\n\tADDW_DDD(_a,_b,_y)\n", 0), 0u) << text;
}

} // namespace
