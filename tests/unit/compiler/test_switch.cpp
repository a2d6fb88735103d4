// Unit tests of switch statements: the writing of a jump table entry, the clustering of case
// values into tables and compare chains at several densities, the growth of the case arrays
// past their first size, and the warnings that need hundreds or thousands of cases.
// Switches are compiled from generated source text and their dispatch is read back from the
// macro lines.
#include "compiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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

struct Compiled {
    std::string lines;          // standard output
    std::string messages;       // standard error
};

// Compiles the text at -O1 with the given density and strictness. The text is read from a
// file, as large switches do not fit in one buffer, so lines are counted from 1 each time.
Compiled compile(const std::string &source, double density = 0.5, int strictness = 0) {
    ensure_compiler();
    error_count = 0;
    opt_level = 2;
    switch_density = density;
    strict_level = strictness;
    FILE *f = tmpfile();
    fwrite(source.data(), 1, source.size(), f);
    fflush(f);
    rewind(f);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    input_init(fileno(f));
    t = next_token();
    parse_program();
    flush_output();
    fclose(f);
    Compiled c;
    c.messages = testing::internal::GetCapturedStderr();
    c.lines = testing::internal::GetCapturedStdout();
    switch_density = 0.5;
    strict_level = 0;
    return c;
}

// A new function each time, as the globals outlive a compilation:
// int fN(int a) { switch (a) { case v0: return 1; case v1: return 2; ... } return 0; }
std::string function_head() {
    static int functions;
    return "int f" + std::to_string(++functions) + "(int a) {\nswitch (a) {\n";
}

std::string switch_source(const std::vector<int> &values) {
    std::string s = function_head();
    for (size_t i = 0; i < values.size(); i++)
        s += "case " + std::to_string(values[i]) + ": return " + std::to_string(i + 1) + ";\n";
    return s + "}\nreturn 0;\n}\n";
}

std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

bool starts_with(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// The dispatch as read from the lines: the word count of each table in order, and the
// number of equality tests.
struct Dispatch {
    std::vector<int> tables;
    int equality_tests = 0;
};

Dispatch read_dispatch(const std::string &text) {
    Dispatch d;
    bool in_table = false;
    for (const std::string &line : split_lines(text)) {
        if (starts_with(line, "\tDW(L")) {
            if (!in_table) d.tables.push_back(0);
            in_table = true;
            d.tables.back()++;
            continue;
        }
        in_table = false;
        if (starts_with(line, "\tEQW_") || starts_with(line, "\tEQ0W_")) d.equality_tests++;
    }
    return d;
}

std::vector<int> range(int first, int last, int step = 1) {
    std::vector<int> v;
    for (int x = first; x <= last; x += step) v.push_back(x);
    return v;
}

std::vector<int> joined(std::vector<int> a, const std::vector<int> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------------------------------
// Writing a table

struct TableWriting : testing::Test {
    void SetUp() override {
        ensure_compiler();
        tree_to_code(nullptr, 0, 0);
        release_arena(&function_arena);
        reset_code_list();
        labels = new_table(nullptr, LABELS);
        level = LOCAL;
        error_count = 0;
    }

    // Appends a table entry for the values with the labels and the default, and writes it.
    std::string write(std::vector<int> &values, std::vector<Symbol *> &case_labels, Symbol *default_label) {
        Type *ty = array_of(void_ptr_type, values.back() - values.front() + 1, 0);
        CodeEntry *e = new_code_entry(JumpTable);
        e->u.table.table = new_generated_symbol(STATIC, ty, GLOBAL);
        e->u.table.default_label = default_label;
        e->u.table.count = int(values.size());
        e->u.table.values = values.data();
        e->u.table.labels = case_labels.data();
        table_name = e->u.table.table->asm_name;
        testing::internal::CaptureStdout();
        emit_function_code();
        flush_output();
        return testing::internal::GetCapturedStdout();
    }

    static std::string word(Symbol *label) { return std::string("\tDW(") + label->asm_name + ")\n"; }

    std::string table_name;
};

TEST_F(TableWriting, TheDefaultFillsTheValuesWithoutACase) {
    Symbol *one = label_symbol(101), *two = label_symbol(102), *five = label_symbol(105);
    Symbol *other = label_symbol(100);
    std::vector<int> values{1, 2, 5};
    std::vector<Symbol *> case_labels{one, two, five};
    std::string lines = write(values, case_labels, other);
    EXPECT_EQ(lines, table_name + "\n" + word(one) + word(two) + word(other) + word(other) + word(five));
}

TEST_F(TableWriting, EquatedLabelsAreWrittenUnderTheLabelTheyStandFor) {
    Symbol *one = label_symbol(201), *two = label_symbol(202), *exit = label_symbol(209);
    Symbol *other = label_symbol(200), *join = label_symbol(208);
    two->u.l.equated_to = exit;
    other->u.l.equated_to = join;
    std::vector<int> values{-1, 0, 2};
    std::vector<Symbol *> case_labels{one, two, one};
    std::string lines = write(values, case_labels, other);
    EXPECT_EQ(lines, table_name + "\n" + word(one) + word(exit) + word(join) + word(one));
}

// ---------------------------------------------------------------------------------------
// Clusters

struct ClusterCase {
    const char *what;
    std::vector<int> values;
    double density;
    std::vector<int> tables;    // words of each table, in the order written
    int equality_tests;
};

TEST(SwitchClusters, ValuesBecomeTablesAndChainsByDensity) {
    const ClusterCase cases[] = {
        {"one value", {7}, 0.5, {}, 1},
        {"three dense values stay a chain", {1, 2, 3}, 0.5, {}, 3},
        {"four dense values make a table", {1, 2, 3, 4}, 0.5, {4}, 0},
        {"a table may be half empty", {0, 1, 2, 3, 9}, 0.5, {10}, 0},
        {"below half full it splits", {0, 1, 2, 3, 10}, 0.5, {4}, 1},
        {"two far values", {1, 1000}, 0.5, {}, 2},
        {"two tables apart", joined(range(0, 4), range(100, 104)), 0.5, {5, 5}, 0},
        {"a hole splits at a high density", {1, 2, 3, 4, 6, 7, 8, 9}, 0.9, {4, 4}, 0},
        {"the same values at the default", {1, 2, 3, 4, 6, 7, 8, 9}, 0.5, {9}, 0},
        {"a low density joins sparse values", range(0, 30, 10), 0.1, {31}, 0},
        {"the same values at the default", range(0, 30, 10), 0.5, {}, 4},
        {"a density of 1 allows no holes", {1, 2, 3, 4, 6, 7, 8, 9, 10}, 1.0, {5, 4}, 0},
        {"negative values", range(-6, -1), 0.5, {6}, 0},
        {"order of the source does not matter", {5, 3, 1, 4, 2}, 0.5, {5}, 0},
    };
    for (const ClusterCase &c : cases) {
        Compiled out = compile(switch_source(c.values), c.density);
        Dispatch d = read_dispatch(out.lines);
        EXPECT_EQ(out.messages, "") << c.what;
        EXPECT_EQ(d.tables, c.tables) << c.what;
        EXPECT_EQ(d.equality_tests, c.equality_tests) << c.what;
    }
}

// Every case gets exactly one word of its own in a table whose values are all cases.
TEST(SwitchClusters, MoreCasesThanTheFirstArraysHoldAllReachTheTable) {
    std::vector<int> values;
    for (int x = 599; x >= 0; x--) values.push_back(x);     // inserted at the front each time
    Compiled out = compile(switch_source(values));
    EXPECT_EQ(out.messages, "");
    Dispatch d = read_dispatch(out.lines);
    ASSERT_EQ(d.tables, std::vector<int>{600});
    // case x returns 600 - x; the words name the case labels from 0 up, which the source
    // defines last to first, so each label is named once and in the reverse of its order
    std::vector<std::string> words, defined;
    for (const std::string &line : split_lines(out.lines)) {
        if (starts_with(line, "\tDW(")) words.push_back(line.substr(4, line.size() - 5));
        else if (starts_with(line, "L")) defined.push_back(line);
    }
    ASSERT_EQ(words.size(), 600u);
    std::vector<std::string> case_labels(defined.end() - 601, defined.end() - 1);
    std::vector<std::string> reversed(case_labels.rbegin(), case_labels.rend());
    EXPECT_EQ(words, reversed);
}

// ---------------------------------------------------------------------------------------
// Warnings that need many cases

TEST(SwitchWarnings, MoreThan257CasesWarnOnlyWhenStrictTwice) {
    struct Count {
        int cases, strictness;
        const char *messages;
    } counts[] = {
        {258, 2, "4: warning: more than 257 cases in a switch statement\n"},
        {257, 2, ""},
        {258, 1, ""},
        {600, 2, "4: warning: more than 257 cases in a switch statement\n"},
    };
    for (const Count &c : counts) {
        std::string source = function_head() + "case 0:\n";
        for (int x = 1; x < c.cases; x++) source += "case " + std::to_string(x) + ": ";
        source += "return 1;\n}\nreturn 0;\n}\n";
        EXPECT_EQ(compile(source, 0.5, c.strictness).messages, c.messages) << c.cases << " cases";
    }
}

// At the default density a table of more than 9999 words needs at least half as many cases.
TEST(SwitchWarnings, AHalfFullTableOverTenThousandValuesIsHuge) {
    Compiled out = compile(switch_source(joined(range(0, 5000), {10000})));
    EXPECT_EQ(out.messages, "5006: warning: switch generates a huge table\n");
    EXPECT_EQ(read_dispatch(out.lines).tables, std::vector<int>{10001});
    out = compile(switch_source(joined(range(0, 4999), {9998})));
    EXPECT_EQ(out.messages, "");
    EXPECT_EQ(read_dispatch(out.lines).tables, std::vector<int>{9999});
}

}  // namespace
