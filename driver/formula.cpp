// Formula evaluator: compiles a formula in one variable X into postfix code with an
// operator-precedence scan, where an operator's code is its precedence, and evaluates the
// code on a value stack in extended precision. Needs nothing of the other modules.
#include "driver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// The name table; an operator's code is CODE_NEGATE + its index. A row with no operands
// takes nothing from the stack and pushes 0; so do the empty positions after the table.
struct NameRow {
    const char *name;
    int operands;           // 0, 1 or 2
};

static const NameRow name_table[] = {
    {"~", 1},      {"+", 2},      {"-", 2},    {"*", 2},      {"/", 2},
    {"^", 2},      {"SIN", 1},    {"COS", 1},  {"TAN", 1},    {"LG", 1},
    {"LN", 1},     {"ARCSIN", 0}, {"ARCCOS", 0}, {"ARCTAN", 1}, {"SQR", 1},
    {"SQRT", 1},   {"SINH", 0},   {"COSH", 0}, {"TANH", 0},   {"COT", 0},
    {"ARCCOT", 0},
};
constexpr int NAME_COUNT = sizeof name_table / sizeof name_table[0];

static bool is_digit(char c) { return c >= '0' && c <= '9'; }
static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
static bool is_sign(char c) { return c != 0 && std::string("()*+-/^").find(c) != std::string::npos; }

// The operator code of a name or sign, or 0 when the table does not hold it.
static int operator_code(const std::string &token) {
    std::string name = upper_case(token);
    for (int i = 0; i < NAME_COUNT; i++)
        if (name == name_table[i].name) return CODE_NEGATE + i;
    return 0;
}

// Compiling: the operator stack and the output under construction.
struct Compilation {
    Formula formula;
    uint8_t stack[MAX_CODE];
    int depth;
    int next_number_slot;
};

static void emit(Compilation &c, int code) {
    if (c.formula.code_length < MAX_CODE) c.formula.code[c.formula.code_length++] = uint8_t(code);
}

static void push_operator(Compilation &c, int code) {
    while (c.depth > 0 && c.stack[c.depth - 1] > code) emit(c, c.stack[--c.depth]);
    if (c.depth < MAX_CODE) c.stack[c.depth++] = uint8_t(code);
}

static void close_parenthesis(Compilation &c) {
    while (c.depth > 0 && c.stack[c.depth - 1] != CODE_OPEN) emit(c, c.stack[--c.depth]);
    if (c.depth > 0) c.depth--;
}

// A number's decimal value. A run such as 1.2.3 is worth its leading number 1.2. Numbers
// past the last number slot read as 0 (slot 2, which nothing sets), so that they cannot
// overwrite the letters' slots.
static void add_number(Compilation &c, const std::string &digits) {
    if (c.next_number_slot > LAST_NUMBER_SLOT) {
        emit(c, 2);
        return;
    }
    int slot = c.next_number_slot++;
    c.formula.slot[slot] = strtold(digits.c_str(), nullptr);
    emit(c, slot);
}

// One token; returns whether an operand is expected after it.
static bool classify(Compilation &c, const std::string &token, bool operand_expected) {
    char first = token[0];
    if (is_digit(first)) {
        add_number(c, token);
        return false;
    }
    if (is_letter(first) && token.size() == 1 && first != 'X' && first != 'x') {
        emit(c, first);
        return false;
    }
    if (first == 'X' || first == 'x') {
        emit(c, SLOT_X);
        return false;
    }
    if (first == '(') {
        if (c.depth < MAX_CODE) c.stack[c.depth++] = CODE_OPEN;
        return true;
    }
    if (first == ')') {
        close_parenthesis(c);
        return false;
    }
    int code = operator_code(first == '-' && operand_expected ? "~" : token);
    // A name the table does not hold forms no code, like a character outside the tokens.
    if (code == 0) return operand_expected;
    push_operator(c, code);
    return true;
}

// The next token at position i: a number, a name or a sign; empty for any other character,
// which is skipped so that the scan always advances.
static std::string next_token(const std::string &text, size_t &i) {
    size_t start = i;
    char c = text[i];
    if (is_digit(c)) {
        while (i < text.size() && (is_digit(text[i]) || text[i] == '.')) i++;
    } else if (is_letter(c)) {
        while (i < text.size() && is_letter(text[i])) i++;
    } else {
        i++;
        if (!is_sign(c)) return "";
    }
    return text.substr(start, i - start);
}

Formula compile_formula(const std::string &text) {
    Compilation c{};
    c.next_number_slot = FIRST_NUMBER_SLOT;
    bool operand_expected = true;
    size_t i = 0;
    while (i < text.size()) {
        std::string token = next_token(text, i);
        if (!token.empty()) operand_expected = classify(c, token, operand_expected);
    }
    // An opening parenthesis that was never closed leaves nothing in the code.
    while (c.depth > 0) {
        int code = c.stack[--c.depth];
        if (code != CODE_OPEN) emit(c, code);
    }
    return c.formula;
}

// The value stack; a missing operand reads as 0, so an ill-formed formula still has a value.
struct ValueStack {
    long double value[MAX_CODE];
    int depth;
};

static long double pop(ValueStack &s) { return s.depth > 0 ? s.value[--s.depth] : 0.0L; }
static void push(ValueStack &s, long double v) {
    if (s.depth < MAX_CODE) s.value[s.depth++] = v;
}

static long double apply_unary(int code, long double a) {
    switch (code) {
    case 130: return -a;
    case 136: return sinl(a);
    case 137: return cosl(a);
    case 138: return sinl(a) / cosl(a);
    case 139: return log10l(a);
    case 140: return logl(a);
    case 143: return atanl(a);
    case 144: return a * a;
    case 145: return sqrtl(a);
    }
    return 0.0L;
}

static long double apply_binary(int code, long double a, long double b) {
    switch (code) {
    case 131: return a + b;
    case 132: return a - b;
    case 133: return a * b;
    case 134: return a / b;
    case 135: return expl(b * logl(a));
    }
    return 0.0L;
}

static void apply_operator(ValueStack &s, int code) {
    int position = code - CODE_NEGATE;
    int operands = position < NAME_COUNT ? name_table[position].operands : 0;
    if (operands == 0) {
        push(s, 0.0L);
    } else if (operands == 1) {
        long double a = pop(s);
        push(s, apply_unary(code, a));
    } else {
        long double b = pop(s);
        long double a = pop(s);
        push(s, apply_binary(code, a, b));
    }
}

long double evaluate_formula(const Formula &formula, long double x) {
    ValueStack s{};
    long double slot[128];
    for (int i = 0; i < 128; i++) slot[i] = formula.slot[i];
    slot[SLOT_X] = x;
    for (int i = 0; i < formula.code_length; i++) {
        int code = formula.code[i];
        if (code < CODE_OPEN) push(s, slot[code]);
        else if (code >= CODE_NEGATE && code <= CODE_LAST) apply_operator(s, code);
    }
    return s.depth > 0 ? s.value[0] : 0.0L;
}

long double formula_whole_number(const std::string &text) {
    long double value = nearbyintl(evaluate_formula(compile_formula(text), 0.0L));
    if (!std::isfinite(value)) return 0.0L;
    return value == 0.0L ? 0.0L : value;
}

std::string whole_number_text(long double value) {
    if (!std::isfinite(value) || value == 0.0L) return "0";
    char text[8192];
    snprintf(text, sizeof text, "%.0Lf", value);
    return text;
}
