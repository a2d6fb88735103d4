// Unit tests of the tokenizer: operators, keywords, identifiers, every kind of constant with
// its escapes and limits, comments, line ends, illegal bytes, and tokens that straddle the
// input buffer's refill boundary.
#include "support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace support;

// The boundary tests count their padding from READ, so it has to equal what the input code really
// reads at once. With another value their tokens would no longer be sure to straddle a refill.
const int READ = 4096;      // bytes the input buffer reads at a time

// The three vectors run in parallel: index i describes the same token in each, so lex pushes to
// all of them for each token.
struct Lexed {
    std::vector<int> codes;             // up to the end of input, which is not included
    // Operators and keywords get an empty string here, which keeps the indexes in step with codes.
    std::vector<std::string> texts;     // identifiers' names, numbers' texts, literals' bytes
    std::vector<int> lines;
    std::string diagnostics;
};

// Reads the globals token, tsym and cp, which describe the latest token, so it has to run before
// next_token is called again.
std::string token_text(int code) {
    if (code == ID) return token;
    // The array size counts the terminating NUL while token begins with the quote, so the two
    // cancel out: "abcd" has size 5, which covers the quote and four characters. The explicit
    // length also keeps NULs inside the literal.
    if (code == SCON) return std::string(token, size_t(tsym->type->size));   // quote, chars
    // Read as a C string, so for '\0' the result is just the quote.
    if (code == ICON && token[0] == '\'') return token;
    // A number's text is not cut off by a NUL. It runs from token up to cp, the read position just
    // behind the number.
    if (code == ICON || code == FCON) return std::string(token, reinterpret_cast<const char *>(cp));
    return "";
}

// Tokenizes the whole text and gathers codes, texts, lines and diagnostics. The loop body reads
// the globals right after each call, before the next token replaces them.
Lexed lex(const std::string &text) {
    Lexed r;
    FileInput in(text);
    r.diagnostics = stderr_of([&] {
        for (int code; (code = next_token()) != EOI;) {
            r.codes.push_back(code);
            r.texts.push_back(token_text(code));
            r.lines.push_back(current_pos.y);
            // Stops a tokenizer that returns tokens without advancing. In the lambda the assertion
            // leaves only the lambda, so lex still returns what it has gathered.
            ASSERT_LT(r.codes.size(), 200000u) << "the tokenizer does not reach the end";
        }
        // Asked for inside the capture, so a diagnostic repeated at the end of input would show up
        // in the result.
        EXPECT_EQ(next_token(), EOI) << "the end of input repeats";
    });
    return r;
}

// The first token of the text, with what the constant record holds after it.
struct Constant {
    int code;
    Type *type;
    ConstValue value;
    std::string text;
    std::string diagnostics;
    int following;      // the token after it
};

// Reads one token, copies what the globals say about it, then reads a second one. Diagnostics of
// both tokens end up in the same string.
Constant constant_of(const std::string &text) {
    // Zeroed first, so type stays null when the token is not a constant.
    Constant c{};
    FileInput in(text);
    c.diagnostics = stderr_of([&] {
        c.code = next_token();
        c.text = token_text(c.code);
        // Other tokens may leave tsym null, as an unknown identifier does, so it is followed for
        // constants alone.
        if (c.code == ICON || c.code == FCON || c.code == SCON) {
            c.type = tsym->type;
            c.value = tsym->u.c.value;
        }
        // Has to come last, as this call replaces token and tsym. EOI here shows that the first
        // token used up the whole text.
        c.following = next_token();
    });
    return c;
}

class LexTest : public FrontEndTest {};

// ---------------------------------------------------------------------------------------
// Operators, keywords and identifiers

TEST_F(LexTest, OperatorsTakeTheLongestMatch) {
    struct Row {
        const char *text;
        std::vector<int> codes;
    };
    // Compound assignments are no single tokens: <<= gives LSHIFT and '='. Two dots stay two
    // tokens, since three are needed for an ELLIPSIS, and --->- splits into --, -> and -.
    const Row rows[] = {
        {"a+++b", {ID, INCR, '+', ID}},
        {"...", {ELLIPSIS}},
        {"..", {'.', '.'}},
        {". . .", {'.', '.', '.'}},
        {"<<=", {LSHIFT, '='}},
        {"<= < <<", {LEQ, '<', LSHIFT}},
        {">>= >= >", {RSHIFT, '=', GEQ, '>'}},
        {"===!=!", {EQL, '=', NEQ, '!'}},
        {"|||&&&", {OROR, '|', ANDAND, '&'}},
        {"--->-", {DECR, DEREF, '-'}},
        {"%()*,:;?[]^{}~", {'%', '(', ')', '*', ',', ':', ';', '?', '[', ']', '^', '{', '}', '~'}},
        {"a/b", {ID, '/', ID}},
        {"x.y", {ID, '.', ID}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        Lexed got = lex(r.text);
        EXPECT_EQ(got.codes, r.codes);
        EXPECT_EQ(got.diagnostics, "");
    }
}

TEST_F(LexTest, KeywordsAreWholeWordsOnly) {
    struct Row {
        const char *text;
        int code;
    };
    // The last rows are near misses: a keyword with a tail (int1), a bare beginning of one (dou)
    // and another case (Int). L alone is an identifier, as it takes a quote after it to start a
    // wide literal.
    const Row rows[] = {
        {"auto", AUTO}, {"break", BREAK}, {"case", CASE}, {"char", CHAR}, {"const", CONST},
        {"continue", CONTINUE}, {"default", DEFAULT}, {"do", DO}, {"double", DOUBLE},
        {"else", ELSE}, {"enum", ENUM}, {"extern", EXTERN}, {"float", FLOAT}, {"for", FOR},
        {"goto", GOTO}, {"if", IF}, {"int", INT}, {"long", LONG}, {"register", REGISTER},
        {"return", RETURN}, {"short", SHORT}, {"signed", SIGNED}, {"sizeof", SIZEOF},
        {"static", STATIC}, {"struct", STRUCT}, {"switch", SWITCH}, {"typedef", TYPEDEF},
        {"union", UNION}, {"unsigned", UNSIGNED}, {"void", VOID}, {"volatile", VOLATILE},
        {"while", WHILE},
        {"int1", ID}, {"ifx", ID}, {"_if", ID}, {"Int", ID}, {"dou", ID}, {"d", ID},
        {"sizeof_", ID}, {"asmx", ID}, {"as", ID}, {"L", ID}, {"Lx", ID}, {"whilee", ID},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        Lexed got = lex(r.text);
        // An assertion rather than an expectation, because the next lines index the first element.
        ASSERT_EQ(got.codes.size(), 1u);
        EXPECT_EQ(got.codes[0], r.code);
        // Keywords have no text in Lexed, so spelling is compared for identifiers alone.
        if (r.code == ID) {
            EXPECT_EQ(got.texts[0], r.text);
        }
    }
}

TEST_F(LexTest, TypeKeywordsNameTheirBasicTypes) {
    struct Row {
        const char *text;
        Type *type;
    };
    const Row rows[] = {
        {"char", char_type}, {"double", double_type}, {"float", float_type}, {"int", int_type},
        {"long", long_type}, {"short", short_type}, {"void", void_type},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        FileInput in(r.text);
        // Cleared so that the symbol compared below must have been set by this call.
        tsym = nullptr;
        next_token();
        EXPECT_EQ(tsym, r.type->s.sym);
    }
    // After "unsigned" tsym still holds the symbol of "int", so a reader must look at the token
    // code before trusting tsym.
    FileInput in("int unsigned");
    next_token();
    Symbol *int_name = tsym;
    EXPECT_EQ(next_token(), UNSIGNED);
    EXPECT_EQ(tsym, int_name) << "other keywords leave tsym alone";
}

TEST_F(LexTest, IdentifiersAreInternedAndFindTheirVisibleSymbol) {
    Symbol *p = install(intern_string("lex_visible"), &identifiers, 1);
    FileInput in("lex_visible lex_unknown lex_visible");
    EXPECT_EQ(next_token(), ID);
    // Kept as a pointer: the later comparison is of addresses, not spellings, and holds because
    // equal names share one interned string.
    const char *first = token;
    EXPECT_EQ(tsym, p);
    EXPECT_EQ(next_token(), ID);
    EXPECT_STREQ(token, "lex_unknown");
    // A name without a visible symbol sets tsym to null instead of leaving the previous
    // identifier's symbol in it.
    EXPECT_EQ(tsym, nullptr);
    EXPECT_EQ(next_token(), ID);
    EXPECT_EQ(token, first);
    EXPECT_EQ(tsym, p);
}

// Columns count from 0 and lines from 1. A tab counts as one column, so the x after it is at
// column 1.
TEST_F(LexTest, PositionsGiveColumnAndLine) {
    FileInput in("  ab cd\n\tx");
    next_token();
    EXPECT_EQ(current_pos.x, 2);
    EXPECT_EQ(current_pos.y, 1);
    next_token();
    EXPECT_EQ(current_pos.x, 5);
    next_token();
    EXPECT_EQ(current_pos.x, 1);
    EXPECT_EQ(current_pos.y, 2);
}

TEST_F(LexTest, EmptyInputEndsAtOnceAndLeavesThePositionZero) {
    FileInput in("");
    // The line counter is set as soon as the input is opened, while current_pos describes a token
    // and no token has been read yet.
    EXPECT_EQ(lineno, 1);
    EXPECT_EQ(next_token(), EOI);
    EXPECT_EQ(next_token(), EOI);
    EXPECT_EQ(current_pos.y, 0);
    EXPECT_EQ(current_pos.x, 0);
    EXPECT_EQ(current_pos.file, nullptr);
    EXPECT_EQ(peek_char(), EOI);
}

// ---------------------------------------------------------------------------------------
// Integer and character constants

TEST_F(LexTest, IntegerConstantsHaveTheirValueTypeAndDiagnostics) {
    struct Row {
        const char *text;
        unsigned value;
        Type *type;
        const char *diagnostics;
    };
    // A plain decimal beyond INT_MAX becomes unsigned, as 2147483648 does. Past 32 bits the value
    // is clamped to 2147483647 and the type follows the suffix alone, so 99999999999u stays
    // unsigned. An L leaves the type int. The bad octal 09 is still one token, with the value 0 *
    // 8 + 9 = 9.
    const Row rows[] = {
        {"0", 0, int_type, ""},
        {"2147483647", 2147483647u, int_type, ""},
        {"2147483648", 2147483648u, unsigned_type, ""},
        {"4294967295", 4294967295u, unsigned_type, ""},
        {"4294967296", 2147483647u, int_type, "1: warning: overflow in constant `4294967296'\n"},
        {"99999999999u", 2147483647u, unsigned_type, "1: warning: overflow in constant `99999999999u'\n"},
        {"0x", 0, int_type, "1: invalid hexadecimal constant\n"},
        {"0XfF", 255, int_type, ""},
        {"0xffffffff", 4294967295u, unsigned_type, ""},
        {"0x7fffffff", 2147483647u, int_type, ""},
        {"0x100000000", 2147483647u, int_type, "1: warning: overflow in constant `0x100000000'\n"},
        {"017", 15, int_type, ""},
        {"037777777777", 4294967295u, unsigned_type, ""},
        {"040000000000", 2147483647u, int_type, "1: warning: overflow in constant `040000000000'\n"},
        {"09", 9, int_type, "1: invalid octal constant\n"},
        {"1U", 1, unsigned_type, ""},
        {"1L", 1, int_type, ""},
        {"1UL", 1, unsigned_type, ""},
        {"1LU", 1, unsigned_type, ""},
        {"1lu", 1, unsigned_type, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        Constant c = constant_of(r.text);
        EXPECT_EQ(c.code, ICON);
        EXPECT_EQ(c.value.u, r.value);
        EXPECT_EQ(c.type, r.type);
        // The text includes the suffix, so together with the EOI check below nothing of the
        // constant is left over for another token.
        EXPECT_EQ(c.text, r.text);
        EXPECT_EQ(c.diagnostics, r.diagnostics);
        EXPECT_EQ(c.following, EOI);
    }
}

TEST_F(LexTest, SuffixesStopWhereTheyCannotGoOn) {
    // A suffix holds at most one u and one l, in either order. 1ULU is therefore 1UL followed by
    // the identifier U, and 0x1g is 0x1 followed by g.
    Lexed got = lex("1ULU 1LL 1uu 0x1g 12ab");
    EXPECT_EQ(got.codes, (std::vector<int>{ICON, ID, ICON, ID, ICON, ID, ICON, ID, ICON, ID}));
    EXPECT_EQ(got.texts[0], "1UL");
    EXPECT_EQ(got.texts[1], "U");
    EXPECT_EQ(got.texts[3], "L");
    EXPECT_EQ(got.texts[5], "u");
    EXPECT_EQ(got.texts[7], "g");
    EXPECT_EQ(got.texts[9], "ab");
}

TEST_F(LexTest, CharacterConstantsAndTheirEscapes) {
    struct Row {
        const char *text;
        int value;
        const char *diagnostics;
    };
    // Plain characters are signed, so '\377' is 255 - 256 = -1. Octal escapes take at most three
    // digits: \1234 is \123, which is 83 or 'S', and a spare 4. Hexadecimal escapes take all
    // digits that follow and keep the low byte, so \x141 gives 0x41 with a warning, while leading
    // zeros are no overflow. A message leaves out the offending character when it is unprintable.
    const Row rows[] = {
        {"'a'", 'a', ""},
        {"'\\a'", 7, ""}, {"'\\b'", 8, ""}, {"'\\f'", 12, ""}, {"'\\n'", 10, ""},
        {"'\\r'", 13, ""}, {"'\\t'", 9, ""}, {"'\\v'", 11, ""},
        {"'\\\"'", '"', ""}, {"'\\''", '\'', ""}, {"'\\?'", '?', ""}, {"'\\\\'", '\\', ""},
        {"'\\0'", 0, ""}, {"'\\101'", 'A', ""}, {"'\\377'", -1, ""}, {"'\\200'", -128, ""},
        {"'\\400'", 0, "1: warning: overflow in octal escape sequence\n"},
        {"'\\1234'", 'S', "1: warning: excess characters in multibyte character literal ignored\n"},
        {"'\\x41'", 'A', ""},
        {"'\\x000000041'", 'A', ""},
        {"'\\x141'", 'A', "1: warning: overflow in hexadecimal escape sequence\n"},
        {"'\\x1000000041'", 'A', "1: warning: overflow in hexadecimal escape sequence\n"},
        {"'\\x'", 0, "1: ill-formed hexadecimal escape sequence `\\x''\n"},
        {"'\\xg'", 0, "1: ill-formed hexadecimal escape sequence `\\xg'\n"},
        {"'\\x\x01'", 0, "1: ill-formed hexadecimal escape sequence\n"},
        {"'\\q'", 'q', "1: warning: unrecognized character escape sequence `\\q'\n"},
        {"'\\\x01'", 1, "1: warning: unrecognized character escape sequence\n"},
        {"'ab'", 'a', "1: warning: excess characters in multibyte character literal ignored\n"},
        {"''", 0, "1: missing '\n"},
        {"'\xe9'", -23, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        Constant c = constant_of(r.text);
        EXPECT_EQ(c.code, ICON);
        EXPECT_EQ(c.type, int_type);
        EXPECT_EQ(c.value.i, r.value);
        EXPECT_EQ(c.diagnostics, r.diagnostics);
        EXPECT_EQ(c.following, EOI);
        EXPECT_EQ(c.text[0], '\'');
    }
}

// With the L prefix the byte is not sign-extended: \377 stays 255 where the plain constant gives
// -1. A wide string also has one byte per character, so L"ab" has size 3 with its NUL.
TEST_F(LexTest, WideCharacterConstantIsAnUnsignedChar) {
    Constant c = constant_of("L'\\377'");
    EXPECT_EQ(c.code, ICON);
    EXPECT_EQ(c.type, unsigned_char_type);
    EXPECT_EQ(c.value.i, 255);
    c = constant_of("L\"ab\"");
    EXPECT_EQ(c.code, SCON);
    EXPECT_EQ(c.type->size, 3);
}

TEST_F(LexTest, UnterminatedCharacterConstantEndsAtTheLine) {
    Lexed got = lex("'a\n'\n1");
    EXPECT_EQ(got.codes, (std::vector<int>{ICON, ICON, ICON}));
    EXPECT_EQ(got.lines, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(got.diagnostics, "1: missing '\n2: missing '\n2: missing '\n");
}

// ---------------------------------------------------------------------------------------
// Floating constants

TEST_F(LexTest, FloatingConstantsHaveTheirValueTypeAndDiagnostics) {
    struct Row {
        const char *text;
        double value;
        Type *type;
        const char *diagnostics;
    };
    // 09.5 begins like a bad octal constant, but the point makes it decimal. 0.0e999 must not
    // count as overflow, as its digits are all zero. A malformed exponent such as 1e+ is consumed
    // whole and leaves the value of the digits before it.
    const Row rows[] = {
        {"1.5", 1.5, double_type, ""},
        {".5", 0.5, double_type, ""},
        {"3.", 3.0, double_type, ""},
        {"1e3", 1000.0, double_type, ""},
        {"2E-1", 0.2, double_type, ""},
        {"09.5", 9.5, double_type, ""},
        {"0e5", 0.0, double_type, ""},
        {"0.0e999", 0.0, double_type, ""},
        {"1.5L", 1.5, long_double_type, ""},
        {"1e", 1.0, double_type, "1: invalid floating constant\n"},
        {"1e+", 1.0, double_type, "1: invalid floating constant\n"},
        {"1e999", HUGE_VAL, double_type, "1: warning: overflow in floating constant `1e999'\n"},
        {"3.141592653589793238462643383279502884197169399375105820974944", 3.141592653589793, double_type, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        Constant c = constant_of(r.text);
        EXPECT_EQ(c.code, FCON);
        EXPECT_EQ(c.type, r.type);
        // Allows a few units in the last place and accepts equal infinities; exact bits are the
        // business of the strtod test.
        EXPECT_DOUBLE_EQ(c.value.d, r.value);
        EXPECT_EQ(c.text, r.text);
        EXPECT_EQ(c.diagnostics, r.diagnostics);
        EXPECT_EQ(c.following, EOI);
    }
}

// Short decimals take a shortcut past strtod; every value must be the one strtod gives, bit for
// bit, on both sides of the shortcut's limits (15 digits, powers of ten up to 22).
TEST_F(LexTest, FloatingValuesAreExactlyThoseOfStrtod) {
    // The list has 15 and 16 digit mantissas on purpose. 9007199254740993 is 2^53 + 1, which no
    // double can hold, so a shortcut that took it would round twice. The exponents from -30 to 30
    // pass the limit of 22 on both sides.
    const char *mantissas[] = {"1", "7", "0.1", "0.3", "123.456", "9007199254740993", "0.000123",
                               "123456789012345", "1234567890123456", "999999999999999.9",
                               "2.2250738585072014", "4.9406564584124654", "00012.50"};
    for (const char *m : mantissas) {
        for (int e = -30; e <= 30; e += 1) {
            std::string text = std::string(m) + "e" + std::to_string(e);
            SCOPED_TRACE(text);
            Constant c = constant_of(text);
            ASSERT_EQ(c.code, FCON);
            double expected = strtod(text.c_str(), nullptr);
            // Compares the bytes, since an approximate comparison would hide an error in the last
            // bit.
            EXPECT_EQ(std::memcmp(&c.value.d, &expected, sizeof expected), 0) << c.value.d << " " << expected;
        }
    }
}

// A float constant is stored in value.f, so value.d must not be read for it.
TEST_F(LexTest, FloatSuffixStoresAFloatAndChecksItsRange) {
    Constant c = constant_of("2.5f");
    EXPECT_EQ(c.type, float_type);
    EXPECT_EQ(c.value.f, 2.5f);
    EXPECT_EQ(c.diagnostics, "");
    c = constant_of("1e37F");
    EXPECT_EQ(c.diagnostics, "");
    // 1e40 fits a double but not a float, whose largest value is about 3.4e38, so just the
    // narrowing warns.
    c = constant_of("1e40f");
    EXPECT_EQ(c.type, float_type);
    EXPECT_TRUE(std::isinf(c.value.f));
    EXPECT_EQ(c.diagnostics, "1: warning: overflow in floating constant `1e40f'\n");
    // Overflows twice: first as a double, before the suffix is taken in, so that message shows
    // 1e999, then as a float with the full text.
    c = constant_of("1e999f");
    EXPECT_EQ(c.diagnostics, "1: warning: overflow in floating constant `1e999'\n"
                             "1: warning: overflow in floating constant `1e999f'\n");
}

TEST_F(LexTest, HexadecimalDigitsDoNotStartAFraction) {
    // The e in 0x1e is a digit, not an exponent, so the + after it is an operator. Likewise the
    // point ends 0x1, and .5 starts a floating constant.
    Lexed got = lex("0x1.5 0x1e+1");
    EXPECT_EQ(got.codes, (std::vector<int>{ICON, FCON, ICON, '+', ICON}));
    EXPECT_EQ(got.texts[1], ".5");
    EXPECT_EQ(got.texts[2], "0x1e");
}

// ---------------------------------------------------------------------------------------
// String constants

TEST_F(LexTest, AdjacentStringsJoinAcrossLines) {
    Constant c = constant_of("\"ab\"\n  \"cd\" ;");
    EXPECT_EQ(c.code, SCON);
    // Compares type pointers, so it holds only as long as array_of returns the same type for the
    // same element and size.
    EXPECT_EQ(c.type, array_of(char_type, 5, 0));
    EXPECT_EQ(std::string(static_cast<const char *>(c.value.p), 5), std::string("abcd", 5));
    EXPECT_EQ(c.text, std::string("\"abcd", 5));
    EXPECT_EQ(c.following, ';');
    // By now constant_of has read the ';' too, so this is the line of that token.
    EXPECT_EQ(current_pos.y, 2);
}

TEST_F(LexTest, StringsKeepEscapedBytesAndNuls) {
    Constant c = constant_of("\"a\\0b\\n\\377\"");
    // Five bytes after the escapes are translated, plus the terminating NUL.
    EXPECT_EQ(c.type->size, 6);
    EXPECT_EQ(c.text, std::string("\"a\0b\n\377", 6));
}

TEST_F(LexTest, UnterminatedStringsEndAtTheLine) {
    struct Row {
        const char *text;
        std::vector<int> lines;
        const char *diagnostics;
    };
    const Row rows[] = {
        {"\"abc\n1", {1, 2}, "1: missing \"\n"},
        {"\"abc\\\n1", {1, 2}, "1: missing \"\n"},
        {"\"abc", {1}, "1: missing \"\n"},
        {"\"abc\\", {1}, "1: missing \"\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        Lexed got = lex(r.text);
        EXPECT_EQ(got.codes[0], SCON);
        EXPECT_EQ(got.texts[0], "\"abc");
        EXPECT_EQ(got.lines, r.lines);
        EXPECT_EQ(got.diagnostics, r.diagnostics);
    }
}

TEST_F(LexTest, StrictStringWarningsCountLengthAndNonPortableBytes) {
    // The count includes the terminating NUL: 509 characters make size 510 and warn, 508 make 509
    // and do not.
    strict_level = 2;
    Constant c = constant_of("\"" + std::string(509, 'a') + "\"");
    EXPECT_EQ(c.type->size, 510);
    EXPECT_EQ(c.diagnostics, "1: warning: more than 509 characters in a string literal\n");
    c = constant_of("\"" + std::string(508, 'a') + "\"");
    EXPECT_EQ(c.diagnostics, "");
    // The warning about '@' comes from the second token, which constant_of reads within the same
    // capture.
    c = constant_of("\"a$b\" '@'");
    EXPECT_EQ(c.diagnostics, "1: warning: string literal contains non-portable characters\n"
                             "1: warning: character literal contains non-portable characters\n");
    strict_level = 1;
    // This string would earn both warnings at level 2; level 1 gives neither.
    c = constant_of("\"" + std::string(600, '$') + "\"");
    EXPECT_EQ(c.diagnostics, "");
}

TEST_F(LexTest, OverlongLiteralsKeepTheirFirst4094Characters) {
    // Size 4095 is 4094 characters and the NUL. The rest is skipped up to the closing quote, so no
    // stray token follows.
    Constant c = constant_of("\"" + std::string(5000, 'a') + "\"");
    EXPECT_EQ(c.type->size, 4095);
    EXPECT_EQ(c.diagnostics, "1: string literal too long\n");
    EXPECT_EQ(c.following, EOI);
    c = constant_of("\"" + std::string(4094, 'a') + "\"");
    EXPECT_EQ(c.type->size, 4095);
    EXPECT_EQ(c.diagnostics, "");
    // The limit applies to the joined literal: of 6000 characters it keeps 3000 a's and 1094 b's,
    // and the excess is reported once.
    c = constant_of("\"" + std::string(3000, 'a') + "\" \"" + std::string(3000, 'b') + "\"");
    EXPECT_EQ(c.type->size, 4095);
    EXPECT_EQ(c.diagnostics, "1: string literal too long\n");
    c = constant_of("'" + std::string(4100, 'c') + "'");
    EXPECT_EQ(c.diagnostics, "1: character literal too long\n"
                             "1: warning: excess characters in multibyte character literal ignored\n");
}

// ---------------------------------------------------------------------------------------
// Comments, line ends and bytes that are no tokens

TEST_F(LexTest, CommentsEndAtTheFirstStarSlash) {
    struct Row {
        const char *text;
        std::vector<int> codes;
        std::vector<int> lines;
        const char *diagnostics;
    };
    const Row rows[] = {
        {"/**/1", {ICON}, {1}, ""},
        {"/*/ 2 */1", {ICON}, {1}, ""},
        {"/* a\n b\n*/1", {ICON}, {3}, ""},
        {"/* ** / *\n/ */1", {ICON}, {2}, ""},
        {"1/ *2*/", {ICON, '/', '*', ICON, '*', '/'}, {1, 1, 1, 1, 1, 1}, ""},
        {"1 /* open\n\n", {ICON}, {1}, "1: unclosed comment\n"},
        {"/* open *", {}, {}, "1: unclosed comment\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        Lexed got = lex(r.text);
        EXPECT_EQ(got.codes, r.codes);
        EXPECT_EQ(got.lines, r.lines);
        EXPECT_EQ(got.diagnostics, r.diagnostics);
    }
}

TEST_F(LexTest, CarriageReturnsAreLineEndsOfTheirOwn) {
    Lexed got = lex("1\r2\r\n3\n4");
    EXPECT_EQ(got.lines, (std::vector<int>{1, 2, 4, 5}));
}

TEST_F(LexTest, IllegalBytesAreReportedAndSkipped) {
    struct Row {
        std::string text;
        const char *diagnostics;
    };
    // Unprintable bytes are shown as a backslash, a 0 and their octal value: 0x7f appears as
    // \0177. The split literals keep the 1 from being read as part of the escape before it. A NUL
    // after a blank within a line is an illegal byte, unlike one directly behind a token.
    const Row rows[] = {
        {"$1", "1: illegal character `$'\n"},
        {"@1", "1: illegal character `@'\n"},
        {"`1", "1: illegal character ``'\n"},
        {"\\1", "1: illegal character `\\'\n"},
        {"1#1", "1: illegal character `#'\n"},
        {"\x01" "1", "1: illegal character `\\01'\n"},
        {"\x7f" "1", "1: illegal character `\\0177'\n"},
        {"\xff" "1", "1: illegal character `\\0377'\n"},
        {std::string("1 \0" "1", 4), "1: illegal character `\\00'\n"},
        {"\b\v\f1", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        Lexed got = lex(r.text);
        ASSERT_FALSE(got.codes.empty());
        // Looks at the last token because 1#1 yields two constants and the other rows one.
        EXPECT_EQ(got.codes.back(), ICON);
        EXPECT_EQ(got.texts.back(), "1");
        EXPECT_EQ(got.diagnostics, r.diagnostics);
    }
}

TEST_F(LexTest, NulWhereATokenStartsEndsTheInput) {
    // The lengths are passed explicitly, as construction from a plain C string would stop at the
    // embedded NUL.
    Lexed got = lex(std::string("1\0" "2", 3));
    EXPECT_EQ(got.codes, (std::vector<int>{ICON}));
    got = lex(std::string("1\n\0" "2", 4));
    EXPECT_EQ(got.codes, (std::vector<int>{ICON}));
    // the blanks that begin a line are passed over with the line end
    got = lex(std::string("1\n \0" "2", 5));
    EXPECT_EQ(got.codes, (std::vector<int>{ICON}));
    // Inside a comment or a string a NUL is ordinary data, so scanning goes on to the closing
    // mark.
    got = lex(std::string("/* \0 */\"a\0b\"", 12));
    EXPECT_EQ(got.codes, (std::vector<int>{SCON}));
    EXPECT_EQ(got.texts[0], std::string("\"a\0b", 4));
}

TEST_F(LexTest, PeekCharLooksAcrossLineEndsWithoutConsuming) {
    FileInput in("1 \n\n  \t x\n");
    next_token();
    EXPECT_EQ(peek_char(), 'x');
    // Peeking does move lineno past the line ends it skips, though the x itself stays unread. Code
    // that needs the line of the previous token must take it from current_pos.
    EXPECT_EQ(lineno, 3);
    EXPECT_EQ(peek_char(), 'x');
    EXPECT_EQ(next_token(), ID);
    EXPECT_EQ(peek_char(), EOI);
}

// ---------------------------------------------------------------------------------------
// Limits and the refill boundary

TEST_F(LexTest, OverlongIdentifiersKeepTheirFirst4097Characters) {
    struct Row {
        int pad;        // bytes before the identifier
        int length;
        const char *diagnostics;
    };
    // The pad of READ - 100 makes the name cross a refill. The names of 9000 and 20000 characters
    // are longer than one read, so the excess has to be skipped over further refills.
    const Row rows[] = {
        {0, 4097, ""},
        {0, 4098, "1: identifier is too long\n"},
        {READ - 100, 4097, ""},
        {READ - 100, 9000, "1: identifier is too long\n"},
        {10, 20000, "1: identifier is too long\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.pad);
        SCOPED_TRACE(r.length);
        Lexed got = lex(std::string(size_t(r.pad), ' ') + std::string(size_t(r.length), 'q') + " 1");
        // One ID and then ICON shows that the cut-off characters are dropped, not returned as a
        // second identifier.
        EXPECT_EQ(got.codes, (std::vector<int>{ID, ICON}));
        EXPECT_EQ(got.texts[0], std::string(size_t(r.length < 4097 ? r.length : 4097), 'q'));
        EXPECT_EQ(got.diagnostics, r.diagnostics);
    }
}

// Every construct must give the same tokens, texts, lines and diagnostics wherever the read
// boundary falls in it: it is placed at each offset from 70 bytes before the boundary on.
TEST_F(LexTest, TokensAreTheSameWhereverTheReadBoundaryFalls) {
    const std::string constructs[] = {
        "identifier_of_forty_characters_xxxxxxxx+",
        "3.14159265358979323846264338327950288419716939937510e-0f;",
        "0x0000000000000000000000000000000000000000000000001U;",
        "\"ab\\n\\t\\101\\x0000000000000000000000000000000000000041c\";",
        "/* abc * / **/ 1 /***/ 2",
        "/*\n\n*/ 3 \n\n 4",
        "\"ab\"\n\n   \"cd\" 5",
        "...<<=>>=!=->--++&&||",
        "'\\377' L'x' '\\x41'",
        "while whilst",
        "1 /* unclosed",
    };
    for (const std::string &c : constructs) {
        SCOPED_TRACE(c);
        Lexed reference = lex(" \n" + c);
        for (int offset = READ - 70; offset <= READ + 2; offset++) {
            SCOPED_TRACE(offset);
            // The blanks and the newline make exactly offset bytes, so the construct starts at
            // that offset. A construct of more than 70 bytes would need an earlier first offset to
            // have the boundary tried near its end.
            Lexed got = lex(std::string(size_t(offset - 1), ' ') + "\n" + c);
            ASSERT_EQ(got.codes, reference.codes);
            ASSERT_EQ(got.texts, reference.texts);
            ASSERT_EQ(got.lines, reference.lines);
            ASSERT_EQ(got.diagnostics, reference.diagnostics);
        }
    }
}

TEST_F(LexTest, LongNumbersStayWholeAcrossTheBoundary) {
    std::string digits(300, '7');
    // The number is 302 bytes long. At the first offset it ends 8 bytes before the boundary, and
    // at the last one two of its digits lie before it. As its text is read from token to cp, a
    // refill must keep the part already scanned directly in front of the new bytes.
    for (int offset = READ - 310; offset <= READ; offset += 7) {
        SCOPED_TRACE(offset);
        Lexed got = lex(std::string(size_t(offset), ' ') + digits + ".5");
        ASSERT_EQ(got.codes, (std::vector<int>{FCON}));
        EXPECT_EQ(got.texts[0], digits + ".5");
    }
}

TEST_F(LexTest, LineNumbersHaveNoGapsOverManyRefills) {
    std::string text;
    // Each seventh number follows a comment holding one newline, which shifts it and all later
    // numbers down a line. The text comes to more than four reads.
    for (int i = 1; i <= 3000; i++) text += (i % 7 == 0 ? "/* a\n b */ " : "") + std::to_string(i) + "\n";
    Lexed got = lex(text);
    ASSERT_EQ(got.codes.size(), 3000u);
    int extra = 0;
    for (int i = 1; i <= 3000; i++) {
        if (i % 7 == 0) extra++;
        ASSERT_EQ(got.texts[size_t(i - 1)], std::to_string(i));
        ASSERT_EQ(got.lines[size_t(i - 1)], i + extra) << "token " << i;
    }
}

TEST_F(LexTest, ColumnsCountAcrossARefill) {
    std::string line = std::string(150, ' ') + "x";
    // The first line takes 3997 bytes, so 99 of the 150 blanks come with the first read and 51
    // with the next. The column must still count from a line start that lay in the earlier read.
    FileInput in(std::string(READ - 100, ' ') + "\n" + line);
    EXPECT_EQ(next_token(), ID);
    EXPECT_EQ(current_pos.y, 2);
    EXPECT_EQ(current_pos.x, 150);
}

TEST_F(LexTest, StringInputIsReadToItsNul) {
    input_from_string("1 \"s\" x");
    EXPECT_EQ(next_token(), ICON);
    EXPECT_EQ(next_token(), SCON);
    EXPECT_EQ(next_token(), ID);
    EXPECT_EQ(next_token(), EOI);
    EXPECT_EQ(next_token(), EOI);
    // Input may be set again after an end of input, and scanning then starts afresh from the new
    // string.
    input_from_string("/* open");
    std::string diagnostics = stderr_of([] { EXPECT_EQ(next_token(), EOI); });
    // Searches for the message instead of comparing the whole text, which leaves the position in
    // front of it open.
    EXPECT_NE(diagnostics.find("unclosed comment\n"), std::string::npos);
}

}  // namespace
