// Unit tests of the source input: refills and line counting, line markers and file names,
// control-line warnings, the "ref" pragma, asm templates and asm statements.
#include "support.h"

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace support;

// The boundary tests below compute their text lengths from this value. If it differs from what the
// reader uses, they can still pass without touching a boundary.
const int READ = 4096;      // bytes the input buffer reads at a time

// Where each token lies: its file and line.
struct Placed {
    // files and lines run in parallel, one entry per token in reading order, with the end of input
    // left out. An empty file name means that no marker had named a file yet.
    std::vector<std::string> files;
    std::vector<int> lines;
    std::string diagnostics;
};

Placed place_tokens(const std::string &text) {
    Placed r;
    current_pos = SourcePos{};      // diagnostics before the first token show line 0
    r.diagnostics = stderr_of([&] {
        FileInput in(text);
        while (next_token() != EOI) {
            r.files.push_back(current_pos.file ? current_pos.file : "");
            r.lines.push_back(current_pos.y);
        }
    });
    return r;
}

Symbol *global_named(const char *name) { return install(intern_string(name), &identifiers, 1); }

// The Symbol of the string constant that the text begins with.
Symbol *string_constant(const std::string &literal) {
    // String input keeps the current line number, so it is set here to make the diagnostics of the
    // asm template tests start with "1:".
    lineno = 1;
    input_from_string(literal.c_str());
    EXPECT_EQ(next_token(), SCON);
    return tsym;
}

class InputTest : public FrontEndTest {};

// GoogleTest runs suites whose names end in DeathTest before the others, so the child process is
// started early.
class InputDeathTest : public InputTest {};

// ---------------------------------------------------------------------------------------
// Line markers and control lines

TEST_F(InputTest, LineMarkersSetTheNextLineAndTheFile) {
    Placed p = place_tokens("1\n# 12 \"foo.c\"\n2\n3\n#3 \"bar.c\" 2\n4\n#line 40\n5\n# line 7 \"baz.c\"\n6");
    EXPECT_EQ(p.files, (std::vector<std::string>{"", "foo.c", "foo.c", "bar.c", "bar.c", "baz.c"}));
    EXPECT_EQ(p.lines, (std::vector<int>{1, 12, 13, 3, 40, 7}));
    EXPECT_STREQ(first_file, "foo.c");
    // File names are interned, so comparing the pointers is enough. first_file keeps the first
    // name while file follows the latest marker.
    EXPECT_EQ(file, intern_string("baz.c"));
    EXPECT_EQ(p.diagnostics, "");
}

TEST_F(InputTest, MarkerWithoutClosingQuoteTakesTheRestOfTheLine) {
    // Without the closing quote the name runs up to the newline, so the "1 2" becomes part of it.
    Placed p = place_tokens("# 5 \"foo.c 1 2\n1");
    EXPECT_EQ(p.files, (std::vector<std::string>{"foo.c 1 2"}));
    EXPECT_EQ(p.lines, (std::vector<int>{5}));
    EXPECT_EQ(p.diagnostics, "0: warning: missing \" in preprocessor line\n");
}

TEST_F(InputTest, ControlLinesWarnOnlyWhenStrictTwice) {
    struct Row {
        const char *line;
        bool warns;
    };
    const Row rows[] = {
        {"#ident \"x\"", true}, {"#line x", true}, {"#linex", true}, {"#  if 0", true},
        {"#\r", true}, {"#", false}, {"#   \t", false}, {"#pragma once", false},
        {"# 3", false}, {"#line 3", false},
    };
    for (int strict = 0; strict <= 2; strict++) {
        for (const Row &r : rows) {
            SCOPED_TRACE(r.line);
            SCOPED_TRACE(strict);
            strict_level = strict;
            Placed p = place_tokens(std::string(r.line) + "\n1");
            EXPECT_EQ(p.lines.size(), 1u);
            // The whole text is compared, so a different or an additional message counts as not
            // warned and then fails the check for empty diagnostics.
            bool warned = p.diagnostics == "0: warning: unrecognized control line\n";
            EXPECT_EQ(warned, r.warns && strict == 2);
            if (!warned) {
                EXPECT_EQ(p.diagnostics, "");
            }
        }
    }
}

TEST_F(InputTest, HashMustBeFirstOnItsLine) {
    Placed p = place_tokens("  \t# 9\n1 # 20\n2");
    EXPECT_EQ(p.lines, (std::vector<int>{9, 9, 10}));
    EXPECT_EQ(p.diagnostics, "9: illegal character `#'\n");
}

TEST_F(InputTest, ManyControlLinesInARowDoNotNest) {
    std::string text;
    // If each control line were handled by a nested call, this many in a row could exhaust the
    // stack.
    for (int i = 0; i < 100000; i++) text += "#line 5\n";
    Placed p = place_tokens(text + "1");
    EXPECT_EQ(p.lines, (std::vector<int>{5}));
}

TEST_F(InputTest, FileNamesAreLimitedTo512Characters) {
    std::string name(600, 'n');
    Placed p = place_tokens("# 1 \"" + name + "\"\n1");
    EXPECT_EQ(p.files, (std::vector<std::string>{std::string(512, 'n')}));
    EXPECT_EQ(p.diagnostics, "0: warning: file name is too long\n");
    // A name of exactly 512 characters is the longest that passes without the warning.
    p = place_tokens("# 1 \"" + name.substr(0, 512) + "\"\n1");
    EXPECT_EQ(p.diagnostics, "");
}

TEST_F(InputTest, MarkersGiveTheSameResultWhereverTheReadBoundaryFalls) {
    const std::string marker = "# 77 \"some/long/directory/name/file-name-crossing.c\"\n1\n";
    // offset is where the marker starts. At 4026 the marker and its token, 55 bytes in all, end
    // before the boundary at 4096; at 4097 they start beyond it. The offsets between put the
    // boundary at each byte of the marker.
    for (int offset = READ - 70; offset <= READ + 1; offset++) {
        SCOPED_TRACE(offset);
        // Cleared so that each pass meets its marker as the first one of the input.
        first_file = nullptr;
        Placed p = place_tokens(std::string(size_t(offset - 1), ' ') + "\n" + marker);
        ASSERT_EQ(p.files, (std::vector<std::string>{"some/long/directory/name/file-name-crossing.c"}));
        ASSERT_EQ(p.lines, (std::vector<int>{77}));
        ASSERT_EQ(p.diagnostics, "");
    }
}

// A newline that is the last byte of a read ends its line, and a control line right after it
// is still seen as one.
TEST_F(InputTest, NewlineAsLastByteOfAReadEndsItsLine) {
    std::string first_line(READ - 1, ' ');
    Placed p = place_tokens(first_line + "\n1\n");
    EXPECT_EQ(p.lines, (std::vector<int>{2}));
    p = place_tokens(first_line + "\n#line 50\n1");
    EXPECT_EQ(p.lines, (std::vector<int>{50}));
    EXPECT_EQ(p.diagnostics, "");
    p = place_tokens("/*" + std::string(READ - 3, ' ') + "\n\n*/1");
    EXPECT_EQ(p.lines, (std::vector<int>{3}));
}

TEST_F(InputTest, LinesOfSeveralReadsAreNumberedWithoutGaps) {
    std::string text;
    // This gives 3072 lines of four bytes, exactly three reads, so each read ends on a newline. A
    // newline lost or counted twice at a boundary would shift the numbers after it.
    for (int i = 0; i < 3 * READ / 4; i++) text += "1 \n";   // four bytes a line
    text += "2";
    Placed p = place_tokens(text);
    ASSERT_EQ(p.lines.size(), size_t(3 * READ / 4 + 1));
    for (size_t i = 0; i < p.lines.size(); i++) ASSERT_EQ(p.lines[i], int(i + 1));
}

TEST_F(InputTest, EmptyInputIsOneLineThatEndsAtOnce) {
    FileInput in("");
    EXPECT_EQ(lineno, 1);
    EXPECT_EQ(*cp, 0);
    EXPECT_EQ(next_token(), EOI);
}

TEST_F(InputTest, StringInputKeepsTheLineAndFile) {
    FileInput in("# 30 \"main.c\"\n1\n");
    while (next_token() != EOI) {}
    int line = lineno;
    input_from_string("x y");
    EXPECT_EQ(next_token(), ID);
    EXPECT_EQ(lineno, line);
    EXPECT_STREQ(file, "main.c");
    EXPECT_EQ(current_pos.file, file);
    EXPECT_EQ(next_token(), ID);
    EXPECT_EQ(next_token(), EOI);
}

TEST_F(InputDeathTest, ReadErrorIsAnInternalError) {
    // A directory can be opened for reading, but read() on it fails, which provokes the error
    // without a special file.
    int directory = open("/", O_RDONLY);
    ASSERT_GE(directory, 0);
    // The exit happens in a child process, so this one goes on and closes the descriptor. The
    // expected text includes the line number of the assertion, so moving the assertion means
    // updating it here.
    EXPECT_EXIT(input_init(directory), testing::ExitedWithCode(1),
                "input--assertion failure at line 54");
    close(directory);
}

// ---------------------------------------------------------------------------------------
// The "ref" pragma

TEST_F(InputTest, RefPragmaCountsAUseOfEachVisibleSymbolOnItsLine) {
    Symbol *a = global_named("pragma_a"), *b = global_named("pragma_b"), *c = global_named("pragma_c");
    Placed p = place_tokens("1\n#pragma ref pragma_a pragma_b, pragma_a unknown 3 \"pragma_c\"\npragma_c\n"
                            "#pragma other pragma_c\n#pragma pragma_c\n2");
    EXPECT_EQ(a->ref, 2);
    EXPECT_EQ(b->ref, 1);
    EXPECT_EQ(c->ref, 0) << "neither a string, nor the next line, nor another pragma counts";
    EXPECT_EQ(p.lines, (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(p.diagnostics, "");
}

TEST_F(InputTest, RefPragmaLeavesTheCurrentTokenAlone) {
    Symbol *d = global_named("pragma_d");
    FileInput in("pragma_keep\n#pragma ref pragma_d 12\n;");
    EXPECT_EQ(next_token(), ID);
    const char *kept = token;
    EXPECT_EQ(next_token(), ';');
    EXPECT_EQ(token, kept);
    EXPECT_EQ(tsym, nullptr);
    EXPECT_EQ(current_pos.y, 3);
    EXPECT_EQ(d->ref, 1);
}

TEST_F(InputTest, PragmaBetweenJoinedStringsKeepsTheString) {
    Symbol *e = global_named("pragma_e");
    FileInput in("\"ab\"\n#pragma ref pragma_e \"xyz\"\n\"cd\"");
    EXPECT_EQ(next_token(), SCON);
    EXPECT_EQ(std::string(token, 5), "\"abcd");
    // Four characters and the terminating zero.
    EXPECT_EQ(tsym->type->size, 5);
    EXPECT_EQ(e->ref, 1);
}

TEST_F(InputTest, RefPragmaCountsAcrossACommentThatSpansLines) {
    Symbol *f = global_named("pragma_f"), *g = global_named("pragma_g");
    Placed p = place_tokens("#pragma ref pragma_f /* a\n#pragma ref pragma_f\n */ pragma_g\n1");
    EXPECT_EQ(f->ref, 1);
    EXPECT_EQ(g->ref, 1);
    EXPECT_EQ(p.lines, (std::vector<int>{4}));
}

// ---------------------------------------------------------------------------------------
// asm templates and statements

// The bytes of a translated template, its interned length included.
std::string template_bytes(const char *text) { return std::string(text, size_t(interned_length(text))); }

TEST_F(InputTest, AsmTemplateNumbersTheVariablesItNames) {
    open_scope();
    open_scope();
    Symbol *x = install(intern_string("x"), &identifiers, 0);
    Symbol *y = install(intern_string("y"), &identifiers, 0);
    Symbol *v[12];
    const char *text = asm_template(string_constant("\"mov %x,%y %% %x1 %_z\""), v, 11);
    // Each % and variable name becomes % and one byte holding the variable's index in v. Index 0
    // is a zero byte, so the length of 20 has to be given. %x1 stays because the whole name x1 is
    // looked up, not its first letter.
    EXPECT_EQ(template_bytes(text), std::string("mov %\0,%\1 %% %x1 %_z", 20));
    EXPECT_EQ(v[0], x);
    EXPECT_EQ(v[1], y);
    EXPECT_EQ(v[2], nullptr);
    EXPECT_EQ(x->ref, reference_weight);
    EXPECT_TRUE(x->referenced);
    EXPECT_TRUE(y->referenced);
}

TEST_F(InputTest, AsmTemplateLeavesNamesThatAreNoVariables) {
    open_scope();
    open_scope();
    Symbol *y = install(intern_string("y"), &identifiers, 0);
    Symbol *type_name = install(intern_string("asm_type"), &identifiers, 0);
    type_name->sclass = TYPEDEF;
    Symbol *enumerator = install(intern_string("asm_enum"), &identifiers, 0);
    enumerator->sclass = ENUM;
    Symbol *v[12];
    const char *text = asm_template(string_constant("\"%asm_undeclared %asm_type %asm_enum %y\""), v, 11);
    // Names left as text use up no index, so y is still number 0.
    EXPECT_EQ(template_bytes(text), std::string("%asm_undeclared %asm_type %asm_enum %\0", 38));
    EXPECT_EQ(v[0], y);
    EXPECT_EQ(v[1], nullptr);
    EXPECT_EQ(type_name->ref, 0);
    EXPECT_FALSE(type_name->referenced);
}

TEST_F(InputTest, AsmTemplateRefersToTenVariablesAtMost) {
    open_scope();
    open_scope();
    std::string literal = "\"";
    for (int i = 1; i <= 12; i++) {
        std::string name = "v" + std::to_string(i);
        install(intern_string(name.c_str()), &identifiers, 0);
        literal += " %" + name;
    }
    literal += "\"";
    Symbol *v[12];
    const char *text = nullptr;
    std::string diagnostics = stderr_of([&] { text = asm_template(string_constant(literal), v, 11); });
    std::string expected;
    // The indexes are raw bytes from 0 to 9, not digits.
    for (int i = 0; i < 10; i++) expected += std::string(" %") + char(i);
    expected += " %v11 %v12";
    EXPECT_EQ(template_bytes(text), expected);
    EXPECT_EQ(v[9], lookup(intern_string("v10"), identifiers));
    // Ten variables fill v[0] to v[9], and a null in the eleventh entry ends the list.
    EXPECT_EQ(v[10], nullptr);
    EXPECT_EQ(diagnostics, "1: too many variable references in asm string\n"
                           "1: too many variable references in asm string\n");
    // A variable beyond the limit is left as text and reported, yet its use is still counted.
    EXPECT_EQ(lookup(intern_string("v12"), identifiers)->ref, reference_weight);
}

TEST_F(InputTest, AsmTemplateOfMoreThan511BytesIsRefused) {
    Symbol *v[12];
    const char *text = nullptr;
    // 511 letters and the terminating zero make 512 bytes, one too many; the 510 letters below are
    // the longest template accepted. A refused template gives an empty text and an empty variable
    // list.
    std::string diagnostics = stderr_of([&] { text = asm_template(string_constant("\"" + std::string(511, 'a') + "\""), v, 11); });
    EXPECT_EQ(template_bytes(text), "");
    EXPECT_EQ(v[0], nullptr);
    EXPECT_EQ(diagnostics, "1: asm string too long\n");
    text = asm_template(string_constant("\"" + std::string(510, 'a') + "\""), v, 11);
    EXPECT_EQ(template_bytes(text), std::string(510, 'a'));
}

// What an asm statement writes outside a function, and the token after it.
struct AsmResult {
    std::string output;
    std::string diagnostics;
    int following;
};

AsmResult asm_statement_of(const std::string &text) {
    AsmResult r{};
    testing::internal::CaptureStdout();
    r.diagnostics = stderr_of([&] {
        FileInput in(text);
        // next_token deals with the whole asm statement by itself and returns the token after it.
        r.following = next_token();
    });
    // Output is buffered, so it must be flushed before the capture ends or the statement's text
    // would be missing from the result.
    flush_output();
    r.output = testing::internal::GetCapturedStdout();
    return r;
}

TEST_F(InputTest, AsmStatementAtFileLevelIsWrittenAtOnce) {
    Symbol *g = global_named("asm_global");
    // The template is written with the symbol's asm_name, not its source name, so the test sets
    // one that differs.
    g->asm_name = "_asm_global";
    AsmResult r = asm_statement_of("asm (\"\\tLD %asm_global\") ;");
    EXPECT_EQ(r.output, "\tLD _asm_global\n");
    EXPECT_EQ(r.diagnostics, "");
    EXPECT_EQ(r.following, ';');
    strict_level = 2;
    // The statement ends at its closing parenthesis: no semicolon is needed, and the 1 right after
    // it is the next token.
    r = asm_statement_of("asm(\"x\")1");
    EXPECT_EQ(r.output, "x\n");
    EXPECT_EQ(r.diagnostics, "1: warning: non-ANSI asm\n");
    EXPECT_EQ(r.following, ICON);
}

TEST_F(InputTest, MalformedAsmStatementsAreReported) {
    struct Row {
        const char *text;
        const char *diagnostics;
        int following;
    };
    // The token found where the closing parenthesis is expected is passed over even if it does not
    // match. In "asm(1);" the 1 is dropped and ")" follows. A missing opening parenthesis does not
    // stop the string from being read, and an asm within an asm is not started as a statement.
    const Row rows[] = {
        {"asm(1);", "1: missing string constant in asm\n1: syntax error; found `1' expecting `)'\n", ')'},
        {"asm \"s\")", "1: syntax error; found \"s\" expecting `('\n", EOI},
        {"asm(\"s\";", "1: syntax error; found `;' expecting `)'\n", EOI},
        {"asm asm(\"s\");",
         "1: syntax error; found `asm' expecting `('\n1: missing string constant in asm\n"
         "1: syntax error; found `asm' expecting `)'\n", '('},
        {"asm(", "1: missing string constant in asm\n1: syntax error; found `end of input' expecting `)'\n", EOI},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        AsmResult got = asm_statement_of(r.text);
        EXPECT_EQ(got.diagnostics, r.diagnostics);
        EXPECT_EQ(got.following, r.following);
    }
}

TEST_F(InputTest, AsmIsAKeywordOnlyAsAWholeWord) {
    FileInput in("asm1 asm_ asm");
    EXPECT_EQ(next_token(), ID);
    EXPECT_EQ(next_token(), ID);
    // One call reports all three missing parts and still returns the end of input.
    std::string diagnostics = stderr_of([] { EXPECT_EQ(next_token(), EOI); });
    EXPECT_EQ(diagnostics, "1: syntax error; found `end of input' expecting `('\n"
                           "1: missing string constant in asm\n"
                           "1: syntax error; found `end of input' expecting `)'\n");
}

}  // namespace
