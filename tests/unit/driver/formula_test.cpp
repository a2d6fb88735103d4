// The formula evaluator: precedence and grouping, every row of the name table, rounding
// of results, and formulas that are ill-formed or hold characters it does not know.
#include "driver.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

static long double value_of(const std::string &text, long double x = 0) {
    return evaluate_formula(compile_formula(text), x);
}

struct FormulaCase {
    const char *text;
    long double x;
    long double expected;
};

TEST(Formula, PrecedenceAndGrouping) {
    const FormulaCase cases[] = {
        {"1+2*3", 0, 7},      {"(1+2)*3", 0, 9},   {"2^3", 0, 8},        {"10-3-2", 0, 9},
        {"8/4/2", 0, 4},      {"10-3+2", 0, 9},    {"2*3+1", 0, 7},      {"-2+3", 0, -5},
        {"2^3^2", 0, 512},    {"2*3^2", 0, 18},    {"-2^2", 0, -4},      {"X*2+1", 0, 1},
        {"X*2+1", 3, 7},      {"x-1", 5, 4},       {"XYZ", 2, 2},        {"SIN(X)+1", 0, 1},
        {"SQR3+1", 0, 10},    {"((2))", 0, 2},     {"1.5*2", 0, 3},      {"0.25+.5", 0, 5.25}, // "." starts no number
        // two functions in a row only work when the outer one has the smaller code
        {"SQR SQRT16", 0, 16}, {"SQRT SQR16", 0, 0},
    };
    for (const FormulaCase &c : cases)
        EXPECT_NEAR(double(value_of(c.text, c.x)), double(c.expected), 1e-12) << c.text;
}

TEST(Formula, EveryRowOfTheNameTable) {
    const FormulaCase cases[] = {
        {"-5", 0, -5},           {"2+5", 0, 7},          {"2-5", 0, -3},
        {"2*5", 0, 10},          {"2/5", 0, 0.4L},       {"2^0.5", 0, sqrtl(2)},
        {"SIN(1)", 0, sinl(1)},  {"COS(0)", 0, 1},       {"TAN(1)", 0, tanl(1)},
        {"LG(100)", 0, 2},       {"LN(1)", 0, 0},        {"ARCTAN(1)", 0, atanl(1)},
        {"SQR(3)", 0, 9},        {"SQRT(16)", 0, 4},     {"sqrt(16)", 0, 4},
        {"Lg(1000)", 0, 3},      {"SQR(0-3)", 0, 9},
    };
    for (const FormulaCase &c : cases)
        EXPECT_NEAR(double(value_of(c.text, c.x)), double(c.expected), 1e-12) << c.text;
    // The rows without operands push 0 above their argument, and the result is the bottom
    // entry of the stack: NAME(5) is 5, and 3*NAME(5) multiplies 5 by that 0.
    for (const char *name : {"ARCSIN", "ARCCOS", "SINH", "COSH", "TANH", "COT", "ARCCOT"}) {
        EXPECT_EQ(value_of(std::string(name) + "(5)"), 5) << name;
        EXPECT_EQ(value_of(std::string("3*") + name + "(5)"), 3) << name;
    }
}

TEST(Formula, EmptyTablePositionsPushZero) {
    for (int code = 151; code <= CODE_LAST; code++) {
        Formula f{};
        f.slot[FIRST_NUMBER_SLOT] = 7;
        f.code[0] = FIRST_NUMBER_SLOT;
        f.code[1] = uint8_t(code);
        f.code[2] = CODE_NEGATE + 1;    // 7 + 0
        f.code_length = 3;
        EXPECT_EQ(evaluate_formula(f, 0), 7) << code;
    }
}

TEST(Formula, IllFormedFormulasHaveAValue) {
    const FormulaCase cases[] = {
        {"", 0, 0},           {"()", 0, 0},         {"(((", 0, 0},       {")))1", 0, 1},
        {"+3", 0, 3},         {"*3", 0, 0},         {"2-", 0, -2},       {"(1+2", 0, 3},
        {"1+2)*3", 0, 9},     {"1 + 2", 0, 3},      {"2,5", 0, 2},       {"FOO(3)+1", 0, 4},
        {"A+1", 0, 1},        {"q*4+2", 0, 2},      {"1.2.3", 0, 1.2L},  {"$#!?", 0, 0},
        {"\xff\x01" "7", 0, 7},
    };
    for (const FormulaCase &c : cases)
        EXPECT_NEAR(double(value_of(c.text, c.x)), double(c.expected), 1e-12) << c.text;
}

TEST(Formula, NumbersPastTheLastSlotReadAsZero) {
    std::string ones = "1";
    for (int i = 1; i < 70; i++) ones += "+1";
    EXPECT_EQ(value_of(ones), 61);
    // The 62nd number must not become the value of the letter A.
    std::string with_letter = "0";
    for (int i = 1; i < 61; i++) with_letter += "+0";
    EXPECT_EQ(value_of(with_letter + "+9+A"), 0);
}

TEST(Formula, LongTextsStayWithinTheCode) {
    std::string text;
    for (int i = 0; i < 600; i++) text += "(2+";
    Formula f = compile_formula(text);
    EXPECT_LE(f.code_length, MAX_CODE);
    EXPECT_TRUE(std::isfinite(double(evaluate_formula(f, 0))));
}

TEST(Formula, WholeNumbersRoundHalvesToEven) {
    const std::pair<const char *, const char *> cases[] = {
        {"2.5", "2"},   {"3.5", "4"},  {"0.5", "0"},   {"1.5", "2"},   {"-2.5", "-2"},
        {"-0.4", "0"},  {"2.4999", "2"}, {"2^3", "8"}, {"0-7", "-7"},
        // faults of floating point count as 0
        {"1/0", "0"},   {"0-1/0", "0"}, {"LN(0)", "0"}, {"SQRT(0-1)", "0"}, {"(0-8)^2", "0"},
        {"100000*100000*100000*100000", "100000000000000000000"},
    };
    for (const auto &c : cases) EXPECT_EQ(whole_number_text(formula_whole_number(c.first)), c.second) << c.first;
}

TEST(Formula, WholeNumberTextHasNoSignForZero) {
    EXPECT_EQ(whole_number_text(-0.0L), "0");
    EXPECT_EQ(whole_number_text(0.0L), "0");
    EXPECT_EQ(whole_number_text(-3), "-3");
    EXPECT_EQ(whole_number_text(HUGE_VALL), "0");
}
