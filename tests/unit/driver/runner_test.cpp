// The driver's string helpers, name sets, command line and host services.
#include "driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

// The empty pattern is a case of its own: it matches at every position, so the text comes back
// unchanged. Three a's replaced by "aa" give six, because inserted text is not searched again.
TEST(Strings, ReplaceAllSearchesOnAfterTheReplacement) {
    EXPECT_EQ(replace_all("%i and %i", "%i", "x.c"), "x.c and x.c");
    EXPECT_EQ(replace_all("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(replace_all("%n%n", "%n", "%n"), "%n%n");
    EXPECT_EQ(replace_all("abc", "", "x"), "abc");
    EXPECT_EQ(replace_all("", "a", "b"), "");
    EXPECT_EQ(replace_all(std::string(300, 'a'), "a", "bb").size(), 600u);   // commands are not cut
}

// The front part goes to piece and the rest stays in text. "c,,s" gives "c", then an empty piece,
// and "s" is left over, so a caller must take the last part from text once the result is false.
TEST(Strings, SplitFirst) {
    std::string text = "c,,s", piece;
    std::vector<std::string> pieces;
    while (split_first(text, ",", piece)) pieces.push_back(piece);
    EXPECT_EQ(pieces, (std::vector<std::string>{"c", ""}));
    EXPECT_EQ(text, "s");
    std::string none = "abc";
    EXPECT_FALSE(split_first(none, ",", piece));
    EXPECT_EQ(none, "abc");
}

// The name is split at its first dot, so "a.b.c" gives "a" and "b.c". A folder stays with the
// base, and a name without a dot has an empty extension.
TEST(Strings, NamesAndTheirParts) {
    const struct { const char *name, *base, *extension; } cases[] = {
        {"a.c", "a", "c"}, {"a.b.c", "a", "b.c"}, {"noext", "noext", ""},
        {"dir/x.s", "dir/x", "s"}, {".hidden", "", "hidden"}, {"end.", "end", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(file_base(c.name), c.base) << c.name;
        EXPECT_EQ(file_extension(c.name), c.extension) << c.name;
    }
    // Letters outside a to z keep their byte, here \xe4, so the result does not depend on a code
    // page.
    EXPECT_EQ(upper_case("abz\xe4_1"), "ABZ\xe4_1");
    EXPECT_EQ(cut_text(std::string(300, 'x')).size(), MAX_TEXT);
}

// Bytes compare as unsigned values: capitals come before small letters and \xe4 comes last, where
// signed characters would put it first. Lookup needs the whole name, so "c" is not found.
TEST(Strings, NameSetsAreSortedByBytesWithoutDuplicates) {
    NameSet set;
    for (const char *name : {"b.c", "a.c", "a.c", "a", "B.c", "\xe4.c", "a.cc"}) insert_name(set, name);
    EXPECT_EQ(set, (NameSet{"B.c", "a", "a.c", "a.cc", "b.c", "\xe4.c"}));
    EXPECT_TRUE(contains_name(set, "a.cc"));
    EXPECT_FALSE(contains_name(set, "c"));
}

// The words are taken by value because argv needs writable characters that live until the call
// returns. No null pointer ends the array, so the count is its only bound.
static std::vector<std::string> joined(std::vector<std::string> words) {
    std::vector<char *> argv{const_cast<char *>("driver")};
    for (std::string &w : words) argv.push_back(&w[0]);
    return join_quoted_words(int(argv.size()), argv.data());
}

// A word that begins with a quote opens a group, and the following words are added with one blank
// each until a quote closes it. Text after the closing quote is dropped, so c"rest adds just c. An
// open group runs to the last word, and a quote inside an ordinary word opens nothing.
TEST(CommandLine, QuotedWordsAreJoined) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(joined({"-2", "\"-O2", "-Nx\"", "a.c"}), (Words{"-2", "-O2 -Nx", "a.c"}));
    EXPECT_EQ(joined({"-2", "\"-O2\"", "-Nx\"", "a.c"}), (Words{"-2", "-O2", "-Nx\"", "a.c"}));
    EXPECT_EQ(joined({"\"a", "b", "c\"rest", "d"}), (Words{"a b c", "d"}));
    EXPECT_EQ(joined({"\"open", "to", "end"}), (Words{"open to end"}));
    EXPECT_EQ(joined({"\"", "x\""}), (Words{" x"}));
    EXPECT_EQ(joined({"a\"b", ""}), (Words{"a\"b", ""}));
}

static RunSettings command_line(std::vector<std::string> words) {
    std::vector<char *> argv{const_cast<char *>("driver")};
    for (std::string &w : words) argv.push_back(&w[0]);
    return read_command_line(int(argv.size()), argv.data());
}

TEST(CommandLine, Defaults) {
    RunSettings run = command_line({});
    EXPECT_EQ(run.config_name, "varnock.ini");
    EXPECT_EQ(run.log_name, "");
    EXPECT_EQ(run.final_output_name, "a.out");
    EXPECT_EQ(run.max_passes, UNLIMITED_PASSES);
    EXPECT_FALSE(run.verbose);
    EXPECT_TRUE(run.input_set.empty());
}

TEST(CommandLine, OptionsAndFiles) {
    RunSettings run = command_line({"b.c", "-i", "my.ini", "-l", "log.txt", "-o", "game.prg", "-t", "2",
                                    "-vx", "a.c", "-2", "\"-O2", "-Nx\"", "-q", "b.c", "", "-20", "x\"y\"",
                                    "-1junk", "-1", "-A"});
    EXPECT_EQ(run.config_name, "my.ini");
    EXPECT_EQ(run.log_name, "log.txt");
    EXPECT_EQ(run.final_output_name, "game.prg");
    EXPECT_EQ(run.max_passes, 2u);
    EXPECT_TRUE(run.verbose);
    EXPECT_EQ(run.input_set, (NameSet{"a.c", "b.c"}));
    // Options are stored from index 0 while passes count from 1: -2 fills entry 1 and -20 fills
    // entry 19.
    EXPECT_EQ(run.pass_options[1], "-O2 -Nx");
    // The joining step keeps a word such as x"y" whole, so its quotes are removed later, when the
    // option is stored.
    EXPECT_EQ(run.pass_options[19], "xy");
    EXPECT_EQ(run.pass_options[0], "");     // -1junk took the word -1; -A followed nothing
}

// Zero, signs, fractions, letters and overflow count as no limit instead of stopping the run.
// 4294967294 is the largest count here that is kept as a number.
TEST(CommandLine, PassCountsAndNumbersOutOfRange) {
    const std::pair<const char *, uint32_t> counts[] = {
        {"1", 1}, {"0", UNLIMITED_PASSES}, {"-1", UNLIMITED_PASSES}, {"x", UNLIMITED_PASSES},
        {"1.5", UNLIMITED_PASSES}, {"99999999999999999999", UNLIMITED_PASSES}, {"4294967295", UNLIMITED_PASSES},
        {"4294967294", 4294967294u},
    };
    for (const auto &c : counts) EXPECT_EQ(command_line({"-t", c.first, "a.c"}).max_passes, c.second) << c.first;
    // Passes run from 1 to 20, so -0 and -21 are outside. -x1 takes no word: if it did, huge.c
    // would be left over as an input file.
    RunSettings run = command_line({"-0", "zero.c", "-21", "big.c", "-x1", "-99999999999999999999", "huge.c"});
    EXPECT_TRUE(run.input_set.empty());     // each out-of-range number took its word
    for (const std::string &option : run.pass_options) EXPECT_EQ(option, "");
    EXPECT_EQ(command_line({"-i"}).config_name, "varnock.ini");
}

// Tests run in parallel, one process each: the process number keeps their files apart.
static std::string temp_file(const char *name) {
    return testing::TempDir() + "driver_host_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be opened gives an empty text, so a command that wrote nothing shows up as a
// difference in the comparison.
static std::string file_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The exit code of the command and a failure to start it are separate fields: "exit 3" leaves
// error at 0. A shell ended by a signal reports 128 plus its number, so signal 9 gives 137.
TEST(Host, UnixShellRunsTheCommand) {
    setenv("COMSPEC", "", 1);
    std::string out = temp_file("out.txt");
    EXPECT_EQ(run_in_interpreter("echo hi > " + out, false).exit_code, 0);
    EXPECT_EQ(file_text(out), "hi\n");
    CommandResult failed = run_in_interpreter("exit 3", false);
    EXPECT_EQ(failed.exit_code, 3);
    EXPECT_EQ(failed.error, 0);
    EXPECT_EQ(run_in_interpreter("kill -9 $$", false).exit_code, 128 + 9);
    setenv("COMSPEC", "/bin/bash", 1);
    // The capture redirects the process's own output descriptor, which the child inherits. It must
    // begin before the commands run; the quiet one leaves no text in it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_in_interpreter("echo quiet", true).exit_code, 0);
    EXPECT_EQ(run_in_interpreter("echo loud", false).exit_code, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "loud\n");
    // The environment belongs to the whole process, so the variable is removed before another test
    // in it can run.
    unsetenv("COMSPEC");
    delete_file(out);
    delete_file(out);   // a missing file is not reported
    struct stat st;
    EXPECT_NE(stat(out.c_str(), &st), 0);
}

TEST(Host, DosLikeInterpreterGetsSlashC) {
    std::string script = temp_file("cmd.exe"), args = temp_file("args.txt");
    FILE *f = fopen(script.c_str(), "w");
    // The script plays the interpreter: it records its argument count and first two arguments,
    // then exits with 7. Doubled percent signs survive fprintf as single ones. A count of 2 proves
    // that the command arrives as one argument after /C.
    fprintf(f, "#!/bin/sh\nprintf '%%s|%%s|%%s' \"$#\" \"$1\" \"$2\" > %s\nexit 7\n", args.c_str());
    fclose(f);
    // fopen creates the file without execute permission, and starting it would fail without this.
    chmod(script.c_str(), 0755);
    setenv("COMSPEC", script.c_str(), 1);
    EXPECT_EQ(run_in_interpreter("compiler a.i a.s", true).exit_code, 7);
    EXPECT_EQ(file_text(args), "2|/C|compiler a.i a.s > NUL");
    EXPECT_EQ(run_in_interpreter("x", false).exit_code, 7);
    EXPECT_EQ(file_text(args), "2|/C|x");
    unsetenv("COMSPEC");
    delete_file(script);
    delete_file(args);
}

// The exit code stays 0 when nothing could be started, so a caller has to look at error first.
TEST(Host, MissingInterpreterIsAnExecutionError) {
    setenv("COMSPEC", "/no/such/interpreter", 1);
    CommandResult result = run_in_interpreter("true", false);
    EXPECT_EQ(result.error, ENOENT);
    EXPECT_EQ(result.exit_code, 0);
    unsetenv("COMSPEC");
    EXPECT_EQ(environment_value(""), "");
}
