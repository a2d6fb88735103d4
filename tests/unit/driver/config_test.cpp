// The configuration reader: comments, sections and keys, conditional blocks, references
// and formulas, the 255-character limits, and the lookups with their result codes.
#include "driver.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// Tests run in parallel, one process each: the process number keeps their files apart.
static std::string temp_path(const char *name) {
    return testing::TempDir() + "driver_config_" + std::to_string(getpid()) + "_" + name;
}

// Writes the bytes unchanged ("wb" and an explicit size, so CR and NUL bytes survive), reads them
// through open_config and deletes the file before returning. Everything a test checks afterwards
// therefore comes from the returned ConfigFile, not from disk.
static ConfigFile read_text(const std::string &content) {
    std::string path = temp_path("test.ini");
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    ConfigFile config = open_config(path);
    unlink(path.c_str());
    return config;
}

// The value of a key, or "<code N>" when the lookup fails.
static std::string lookup(const ConfigFile &config, const char *section, const char *key) {
    // Folding the code into the returned text lets one comparison check both. In the tests below,
    // 6 stands for a key missing from an existing section and 7 for a missing section.
    std::string text;
    int code = read_config_text(config, section, key, text);
    return code == FOUND ? text : "<code " + std::to_string(code) + ">";
}

// Lists the stored keys in order, each followed by a comma. The section name is compared exactly
// here, unlike in lookup, so callers must pass it as stored, in upper case. An unknown section
// gives the same empty string as one without keys.
static std::string keys_of(const ConfigFile &config, const char *section) {
    std::string keys;
    for (const ConfigSection &s : config.sections)
        if (s.name == section)
            for (const ConfigEntry &e : s.entries) keys += e.key + ",";
    return keys;
}

TEST(Config, CommentsKeysAndValues) {
    ConfigFile c = read_text("; a comment line\n"
                             "   [Main]   \n"
                             "Key = some value ; comment\n"
                             "  Spaced\t =\t  tabbed\t \n"
                             "\tTabbed=1\n"
                             "NoEquals\n"
                             "=no key\n"
                             "Quoted=\"x;y\"\n"
                             "Empty=\n");
    EXPECT_EQ(c.status, CONFIG_READ);
    // The blank before the ";" goes along with the comment, so trailing space is trimmed after the
    // cut.
    EXPECT_EQ(lookup(c, "main", "key"), "some value");
    EXPECT_EQ(lookup(c, "MAIN", "SPACED"), "\t  tabbed");     // only spaces lead off a value
    EXPECT_EQ(lookup(c, "Main", "Tabbed"), "<code 6>");       // the key keeps its leading tab
    EXPECT_EQ(lookup(c, "Main", "\tTabbed"), "1");
    EXPECT_EQ(lookup(c, "Main", "Quoted"), "\"x");            // a comment starts even in quotes
    // An empty value is still a found key, which differs from the "<code 6>" of a missing one.
    EXPECT_EQ(lookup(c, "Main", "Empty"), "");
    // "NoEquals" and "=no key" leave no entry: a line needs both a key and an equals sign to be
    // stored.
    EXPECT_EQ(keys_of(c, "MAIN"), "KEY,SPACED,\tTABBED,QUOTED,EMPTY,");
    EXPECT_EQ(lookup(c, "Other", "Key"), "<code 7>");
}

TEST(Config, KeysReplacedInPlaceAndSectionsRepeated) {
    // "[s]" reopens S instead of adding a third section, and "a=4" overwrites A where it stands.
    // The order stays A,B,C, where removing and appending would give B,C,A.
    ConfigFile c = read_text("[S]\nA=1\nB=2\n[T]\nX=9\n[s]\nC=3\na=4\n");
    ASSERT_EQ(c.sections.size(), 2u);
    EXPECT_EQ(c.sections[0].name, "S");
    EXPECT_EQ(c.sections[1].name, "T");
    EXPECT_EQ(keys_of(c, "S"), "A,B,C,");
    EXPECT_EQ(lookup(c, "S", "A"), "4");
}

TEST(Config, LinesBeforeTheFirstSectionAreDropped) {
    ConfigFile c = read_text("A=1\n[S]\nB=2\n");
    ASSERT_EQ(c.sections.size(), 1u);
    EXPECT_EQ(keys_of(c, "S"), "B,");
}

TEST(Config, SectionHeaders) {
    // References work inside headers: $N gives "Pass2", and ${P}3 gives "pass3", where the braces
    // keep the 3 out of the name. "[]" opens a section whose name is empty.
    ConfigFile c = read_text("[Var]\nN=2\nP=pass\n[Pass$N]\nA=1\n[${P}3]\nB=2\n[open\nC=3\n[]\nD=4\n");
    EXPECT_EQ(lookup(c, "Pass2", "A"), "1");
    EXPECT_EQ(lookup(c, "PASS3", "B"), "2");    // a substituted name is upper-cased too
    EXPECT_EQ(lookup(c, "OPEN", "C"), "3");     // no "]": the whole rest is the name
    EXPECT_EQ(lookup(c, "", "D"), "4");
}

TEST(Config, References) {
    ConfigFile c = read_text("[Var]\nX=3\n"
                             "[S]\n"
                             "Formula=$[$X*2]\n"
                             "Braced=${X}\n"
                             "Plain=$X.c\n"
                             "Length=${#X}\n"
                             "Default=${Y:=abc}\n"
                             "Later=$Y\n"
                             "Kept=${X:=zzz}\n"
                             "Quoted=\"$X\" $X\n"
                             "Lone=a$ $-1 5$\n"
                             "NoEqual=${X:y}\n"
                             "Unclosed=$[2*3\n"
                             "Nested=$[1+$[2*2]]\n"
                             "Half=$[5/2] $[7/2] $[0-0.4]\n"
                             "Empty=${}${#}!\n");
    EXPECT_EQ(lookup(c, "S", "Formula"), "6");
    EXPECT_EQ(lookup(c, "S", "Braced"), "3");
    // The name ends at the ".", which is then kept as ordinary text.
    EXPECT_EQ(lookup(c, "S", "Plain"), "3.c");
    // The "#" form gives the length of the value, not the value: "3" is one character long.
    EXPECT_EQ(lookup(c, "S", "Length"), "1");
    EXPECT_EQ(lookup(c, "S", "Default"), "abc");
    // The := form also stores its default under [Var], which is why the later $Y finds it. The
    // order of lines in the file matters here.
    EXPECT_EQ(lookup(c, "Var", "Y"), "abc");
    EXPECT_EQ(lookup(c, "S", "Later"), "abc");
    EXPECT_EQ(lookup(c, "S", "Kept"), "3");
    // X already had a value, so ${X:=zzz} neither replaced it nor added a second entry.
    EXPECT_EQ(keys_of(c, "VAR"), "X,Y,");
    // References between quotes stay as written; replacement resumes after the closing quote.
    EXPECT_EQ(lookup(c, "S", "Quoted"), "\"$X\" 3");
    // A "$" that starts no name or formula is dropped, and the text around it stays.
    EXPECT_EQ(lookup(c, "S", "Lone"), "a -1 5");
    // A ":" without "=" ends the reference at X, giving 3, and the remaining "y}" is kept as text.
    EXPECT_EQ(lookup(c, "S", "NoEqual"), "3y}");
    EXPECT_EQ(lookup(c, "S", "Unclosed"), "6");
    EXPECT_EQ(lookup(c, "S", "Nested"), "5]");      // the outer formula ends at the first "]"
    // Results are rounded to whole numbers with halves going to the even neighbour: 2.5 gives 2,
    // 3.5 gives 4. The -0.4 must come out as "0", without a minus sign.
    EXPECT_EQ(lookup(c, "S", "Half"), "2 4 0");
    EXPECT_EQ(lookup(c, "S", "Empty"), "0!");
}

TEST(Config, DefaultFormCreatesTheVarSection) {
    // There is no [Var] in this text, so the default form has to add it. The count of two below is
    // S and the added section, as the second [S] only continues the first.
    ConfigFile c = read_text("[S]\nA=${Name_1:=first}\n[S]\nB=$NAME_1\n");
    EXPECT_EQ(lookup(c, "S", "A"), "first");
    EXPECT_EQ(lookup(c, "Var", "NAME_1"), "first");
    EXPECT_EQ(lookup(c, "S", "B"), "first");
    EXPECT_EQ(c.sections.size(), 2u);
}

TEST(Config, EnvironmentReferences) {
    // The variables must be set before read_text, because references are replaced while the file
    // is read. They are process-wide, hence the unsetenv loop at the end.
    setenv("VARNOCK_TEST_VALUE", "fromenv", 1);
    setenv("VARNOCK_TEST_SEMI", "a;b", 1);
    setenv("VARNOCK_TEST_REF", "$X+1", 1);
    setenv("VARNOCK_TEST_EMPTY", "", 1);
    setenv("VARNOCK_TEST_SELF", "$VARNOCK_TEST_SELF", 1);
    setenv("VARNOCK_TEST_GROW", "$[$VARNOCK_TEST_GROW]", 1);
    setenv("VARNOCK_TEST_LONG", std::string(300, 'e').c_str(), 1);
    ConfigFile c = read_text("[Var]\nX=3\nVARNOCK_TEST_VALUE=fromvar\n[S]\n"
                             "Env=$VARNOCK_TEST_VALUE\n"
                             "Var=$varnock_test_value\n"
                             "Semi=$VARNOCK_TEST_SEMI\n"
                             "Ref=$VARNOCK_TEST_REF\n"
                             "Empty=${VARNOCK_TEST_EMPTY:=dflt}\n"
                             "Unset=[${VARNOCK_TEST_UNSET}]\n"
                             "Self=$VARNOCK_TEST_SELF\n"
                             "Grow=$VARNOCK_TEST_GROW\n"
                             "Long=${#VARNOCK_TEST_LONG}\n");
    EXPECT_EQ(lookup(c, "S", "Env"), "fromvar");        // [Var] comes before the environment
    EXPECT_EQ(lookup(c, "S", "Var"), "fromvar");
    EXPECT_EQ(lookup(c, "S", "Semi"), "a");             // the line is cut at ";" again
    EXPECT_EQ(lookup(c, "S", "Ref"), "3+1");            // inserted text is scanned again
    // A variable that is set but empty counts as having no value, so the default applies.
    EXPECT_EQ(lookup(c, "S", "Empty"), "dflt");
    EXPECT_EQ(lookup(c, "S", "Unset"), "[]");
    // A value that refers to itself ends when the line's budget of references is spent.
    EXPECT_EQ(lookup(c, "S", "Self"), "$VARNOCK_TEST_SELF");
    // Each replacement wraps the text in another formula, so it would grow without end. Only the
    // upper bound is checked, not the exact text left over.
    EXPECT_LE(lookup(c, "S", "Grow").size(), MAX_TEXT);
    // The 300 characters are cut to 255 before the length is taken.
    EXPECT_EQ(lookup(c, "S", "Long"), "255");
    for (const char *name : {"VARNOCK_TEST_VALUE", "VARNOCK_TEST_SEMI", "VARNOCK_TEST_REF", "VARNOCK_TEST_EMPTY",
                             "VARNOCK_TEST_SELF", "VARNOCK_TEST_GROW", "VARNOCK_TEST_LONG"})
        unsetenv(name);
}

TEST(Config, ConditionalBlocks) {
    // Conditions use the rounded result: 0.5 becomes 0 and takes the .ELSE branch, while 1.5
    // becomes 2 and holds. A missing "[" makes the condition false, but a missing "]" does not.
    ConfigFile c = read_text("[S]\n"
                             ".IF [1]\nA=then\n.ELSE\nA=else\n.ENDIF\n"
                             ".IF [0]\nB=then\n.ELSE\nB=else\n.ENDIF\n"
                             ".if [2-1]\nC=lower\n.endif\n"
                             "  .IF [0.5]\nD=half\n.ELSE\nD=rounded\n.ENDIF\n"
                             ".IF [1.5]\nE=yes\n.ENDIF\n"
                             ".IF 1\nF=nobracket\n.ENDIF\n"
                             ".IF [1\nG=unclosed\n.ENDIF\n"
                             ".ELSE\n.ENDIF\n.FOO\nH=top\n"
                             ".IF [X]\nI=x\n.ELSE\nI=notx\n.ENDIF\n"
                             ".IF [0]\nJ=1\n.ELSE\nJ=2\n.ELSE\nJ=3\n.ENDIF\n");
    EXPECT_EQ(lookup(c, "S", "A"), "then");
    EXPECT_EQ(lookup(c, "S", "B"), "else");
    EXPECT_EQ(lookup(c, "S", "C"), "lower");
    EXPECT_EQ(lookup(c, "S", "D"), "rounded");
    EXPECT_EQ(lookup(c, "S", "E"), "yes");
    EXPECT_EQ(lookup(c, "S", "F"), "<code 6>");
    EXPECT_EQ(lookup(c, "S", "G"), "unclosed");
    // A stray .ELSE and .ENDIF and an unknown directive do not stop later lines from being read.
    EXPECT_EQ(lookup(c, "S", "H"), "top");
    EXPECT_EQ(lookup(c, "S", "I"), "notx");
    // A second .ELSE does not switch back. If it toggled, J=3 would be skipped and the result
    // would be 2.
    EXPECT_EQ(lookup(c, "S", "J"), "3");
}

TEST(Config, NestedBlocksFollowTheirOwnCondition) {
    ConfigFile c = read_text("[S]\n"
                             ".IF [1]\nA=1\n.IF [0]\nB=1\n.ELSE\nB=2\n.ENDIF\nC=1\n.ELSE\nC=2\n.ENDIF\n"
                             ".IF [0]\nD=1\n.IF [1]\nE=inner\n.ENDIF\nF=1\n.ELSE\nF=2\n.ENDIF\n"
                             ".IF [1]\n.IF [1]\nG=open\n");
    EXPECT_EQ(lookup(c, "S", "A"), "1");
    EXPECT_EQ(lookup(c, "S", "B"), "2");
    // The inner .ENDIF returns to the outer block, so C=1 is read and the next .ELSE belongs to
    // the outer .IF, which skips C=2.
    EXPECT_EQ(lookup(c, "S", "C"), "1");
    EXPECT_EQ(lookup(c, "S", "D"), "<code 6>");
    // E is stored although the enclosing .IF is false: an inner block looks at its own condition
    // alone.
    EXPECT_EQ(lookup(c, "S", "E"), "inner");
    EXPECT_EQ(lookup(c, "S", "F"), "2");
    // Blocks still open at the end of the file do not discard what was read in them.
    EXPECT_EQ(lookup(c, "S", "G"), "open");
}

TEST(Config, ConditionsAreFormulasWithoutReferences) {
    EXPECT_TRUE(condition_holds(" [1+1]"));
    // The result is -1, so being nonzero is not enough for a condition to hold.
    EXPECT_FALSE(condition_holds("[0-1]"));
    EXPECT_FALSE(condition_holds("[$X]"));
    EXPECT_FALSE(condition_holds(""));
    EXPECT_FALSE(condition_holds("1"));
    EXPECT_TRUE(condition_holds("[3] trailing"));
}

TEST(Config, LineEndsAndTheLengthLimit) {
    std::string long_value(300, 'v');
    // "E=" and 253 characters fill the limit exactly, so nothing may be lost. The L line goes over
    // it and keeps the same 253 characters of value, since its key and "=" count too.
    std::string exact = "E=" + std::string(253, 'e');       // 255 characters
    ConfigFile c = read_text("[S]\r\nA=1\r\nB=2\r\r\n" + exact + "\r\n" + "L=" + long_value + "\r\nN=after\r\n"
                             "[" + std::string(300, 'k') + "]\nK=1\nLast=no newline\r");
    EXPECT_EQ(lookup(c, "S", "A"), "1");
    EXPECT_EQ(lookup(c, "S", "B"), "2\r");          // only one CR is dropped
    EXPECT_EQ(lookup(c, "S", "E"), std::string(253, 'e'));
    EXPECT_EQ(lookup(c, "S", "L"), std::string(253, 'v'));
    EXPECT_EQ(lookup(c, "S", "N"), "after");        // the rest of a long line is skipped
    // The cut at 255 leaves "[" and 254 letters. The "]" is lost with the rest, so the header is
    // read like one that was never closed.
    EXPECT_EQ(c.sections.back().name, std::string(254, 'K'));
    // A CR is dropped only in front of a newline; at the end of the file it stays in the value.
    EXPECT_EQ(lookup(c, std::string(254, 'K').c_str(), "Last"), "no newline\r");
}

TEST(Config, BinaryBytesAreText) {
    static const char text[] = "[S]\nA=x\0y\xff\n\x01\x02=\x03\n";
    // The explicit size keeps the NUL inside the text and leaves out the one that ends the
    // literal.
    ConfigFile c = read_text(std::string(text, sizeof text - 1));
    EXPECT_EQ(lookup(c, "S", "A"), std::string("x\0y\xff", 4));
    EXPECT_EQ(lookup(c, "S", "\x01\x02"), "\x03");
}

TEST(Config, MissingAndUnreadableFiles) {
    ConfigFile missing = open_config(temp_path("no_such_file.ini"));
    EXPECT_EQ(missing.status, CONFIG_CANNOT_OPEN);
    std::string text = "old";
    // When the file could not be opened, a text lookup reports FOUND and clears the output.
    // Callers that need to tell this from an empty value must look at status.
    EXPECT_EQ(read_config_text(missing, "General", "Passes", text), FOUND);
    EXPECT_EQ(text, "");
    long double number = 0;
    // The empty text is found but does not parse, so the number lookup fails where the text lookup
    // succeeds.
    EXPECT_EQ(read_config_number(missing, "General", "Passes", number), NOT_A_NUMBER);
    // A folder opens but cannot be read.
    ConfigFile folder = open_config(testing::TempDir());
    EXPECT_EQ(folder.status, CONFIG_READ_ERROR);
    EXPECT_EQ(read_config_text(folder, "Any", "Key", text), FOUND);
}

TEST(Config, Flags) {
    ConfigFile c = read_text("[S]\nA=1\nB=yes\nC=True\nD=ja\nE=0\nF=NO\nG=false\nH=Nein\nI=maybe\nJ=\nK=\"1\"\n");
    const std::pair<const char *, int> truth[] = {{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1},
                                                  {"E", 0}, {"F", 0}, {"G", 0}, {"H", 0}};
    for (const auto &t : truth) {
        // Starts as the opposite of the expected value, so a lookup that never writes the flag
        // fails the test.
        bool flag = !t.second;
        EXPECT_EQ(read_config_flag(c, "S", t.first, flag), FOUND) << t.first;
        EXPECT_EQ(flag, bool(t.second)) << t.first;
    }
    // Unknown words, an empty value and a quoted "1" are refused, the last because quotes are part
    // of the value. The flag must keep what it held before.
    for (const char *key : {"I", "J", "K"}) {
        bool flag = true;
        EXPECT_EQ(read_config_flag(c, "S", key, flag), NOT_A_FLAG) << key;
        EXPECT_TRUE(flag) << key;
    }
    bool flag = false;
    EXPECT_EQ(read_config_flag(c, "S", "Z", flag), NO_SUCH_KEY);
    EXPECT_EQ(read_config_flag(c, "T", "A", flag), NO_SUCH_SECTION);
}

TEST(Config, Numbers) {
    ConfigFile c = read_text("[S]\nA=3\nB=-2.5\nC=1e2\nD=.5\nE=7.\n"
                             "F=abc\nG=\nH=1e99999\nI=0x10\nJ=1.2.3\nK=inf\nL=3 \"\nM=+\nN=1e\n");
    // These values are exact in binary, so comparing them with == is sound.
    const std::pair<const char *, long double> good[] = {{"A", 3}, {"B", -2.5L}, {"C", 100}, {"D", 0.5L}, {"E", 7}};
    for (const auto &g : good) {
        long double n = 0;
        EXPECT_EQ(read_config_number(c, "S", g.first, n), FOUND) << g.first;
        EXPECT_EQ(n, g.second) << g.first;
    }
    // Hexadecimal, "inf", an overflowing exponent, an incomplete exponent and trailing text are
    // all refused, though strtold would accept some of them. The 42 must survive, so a caller can
    // preset a default.
    for (const char *key : {"F", "G", "H", "I", "J", "K", "L", "M", "N"}) {
        long double n = 42;
        EXPECT_EQ(read_config_number(c, "S", key, n), NOT_A_NUMBER) << key;
        EXPECT_EQ(n, 42) << key;
    }
}
