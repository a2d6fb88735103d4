// Unit tests of the compiler's frame: arenas, the string table, lists, the formatter and
// the symbol tables.
#include "support.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace support;

TEST(Arena, LargeRequestGetsRoomBeyondItself) {
    // function_arena is one global that tests share, so it is emptied first; otherwise the block
    // in use, and the space left in it, would depend on which tests ran before.
    release_arena(&function_arena);
    char *big = static_cast<char *>(allocate(20000, &function_arena));
    // A request too big for a normal block gets a block of its own size plus 10240 spare bytes;
    // the 8 allows for a little of that being lost.
    EXPECT_GE(function_arena->limit - big, 20000 + 10240 - 8);
    char *next = static_cast<char *>(allocate(8000, &function_arena));
    // The 8000 bytes fit into the 10240 spare ones, so the second request starts exactly where the
    // first ended and no new block is opened.
    EXPECT_EQ(next, big + 20000);
}

TEST(Arena, RequestEndingAtTheLimitIsServedFromTheBlock) {
    release_arena(&function_arena);
    // The small request makes sure there is a current block whose limit and avail can be read.
    allocate(64, &function_arena);
    Arena *block = function_arena;
    size_t rest = size_t(block->limit - block->avail);
    char *expected = block->avail;
    // Asking for exactly the remaining bytes tests the boundary: a comparison that demanded space
    // beyond the request would open a new block and leave this room unused.
    char *p = static_cast<char *>(allocate(rest, &function_arena));
    EXPECT_EQ(p, expected);
    EXPECT_EQ(function_arena, block);
    EXPECT_EQ(block->avail, block->limit);
}

TEST(Arena, ReleasedBlocksAreReused) {
    release_arena(&function_arena);
    char *first = static_cast<char *>(allocate(100, &function_arena));
    release_arena(&function_arena);
    char *again = static_cast<char *>(allocate(100, &function_arena));
    // The same address comes back after a release, so a pointer obtained before release_arena must
    // not be used after it.
    EXPECT_EQ(first, again);
}

TEST(StringTable, NumeralsAreShared) {
    // Interned strings are compared by address, so each route to the text "5" has to return the
    // same pointer.
    const char *five = intern_text("5", 1);
    EXPECT_EQ(five, intern_string("5"));
    EXPECT_EQ(five, intern_number(5));
    // "05" has the value 5 but different bytes. It must stay a string of its own even where its
    // hash is computed from its value.
    const char *leading_zero = intern_text("05", 2);
    EXPECT_NE(leading_zero, five);
    EXPECT_STREQ(leading_zero, "05");
    EXPECT_EQ(intern_number(42), intern_text("42", 2));
    EXPECT_EQ(intern_number(420), intern_string("420"));
    // numerals hash by their value up to nine digits, and by their bytes beyond
    EXPECT_EQ(intern_number(123456789), intern_string("123456789"));
    // Ten digits is the first length past the limit for hashing by value, so intern_number and
    // intern_string must switch to hashing by bytes at the same point.
    EXPECT_EQ(intern_number(1234567890), intern_string("1234567890"));
    EXPECT_EQ(intern_number(-4711), intern_string("-4711"));
    EXPECT_NE(intern_string("0420"), intern_number(420));
    EXPECT_STREQ(intern_string("0420"), "0420");
}

TEST(StringTable, NumbersAreWrittenInDecimal) {
    EXPECT_STREQ(intern_number(-7), "-7");
    // INT_MIN has no positive counterpart in an int, so a conversion that simply negated the
    // number before taking its digits would overflow.
    EXPECT_STREQ(intern_number(INT_MIN), "-2147483648");
    EXPECT_STREQ(intern_number(INT_MAX), "2147483647");
}

TEST(StringTable, EmbeddedNulBytesCount) {
    // Both arrays have a zero byte at index 3 and differ only at index 9. A comparison that
    // stopped at the zero would take them for the same string.
    const char a[10] = {'a', 'b', 'c', 0, 'x', 'y', 'z', '1', '2', '3'};
    const char b[10] = {'a', 'b', 'c', 0, 'x', 'y', 'z', '1', '2', '4'};
    const char *ia = intern_text(a, 10);
    EXPECT_EQ(memcmp(ia, a, 10), 0);
    EXPECT_EQ(interned_length(ia), 10);
    EXPECT_NE(ia, intern_text(b, 10));
    EXPECT_EQ(ia, intern_text(a, 10));
    // The first three bytes read as "abc" in C, just as the ten-byte string does, yet the lengths
    // differ and so must the pointers.
    EXPECT_NE(ia, intern_text(a, 3));
}

// A word interned from a scanner's padded buffer is the same string as the text interned from
// anywhere else, at every length around the group boundaries, with garbage past its end.
TEST(StringTable, WordsFromABufferMeetTheirTexts) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN_0123456789";
    for (int n = 1; n <= 40; n++) {
        SCOPED_TRACE(n);
        // The start shifts with n so that words of nearby lengths begin with different letters.
        // The furthest end is 5 + 40 = 45, within the 51 characters of letters.
        std::string text = letters.substr(size_t(n % 7), size_t(n));
        unsigned char padded[64];
        // The filler makes any byte read past the word visible: if padded_hash let it into the
        // hash, the result would differ from text_hash.
        memset(padded, 0xa5, sizeof padded);
        memcpy(padded, text.data(), size_t(n));
        // The two hash functions must agree, because a word and its text can only meet in the
        // table when both lead to the same place.
        EXPECT_EQ(text_hash(text.data(), n), padded_hash(padded, n));
        const char *word = intern_word(padded, n, padded_hash(padded, n));
        EXPECT_EQ(word, intern_text(text.data(), n));
        EXPECT_EQ(std::string(word), text);
        padded[n - 1] ^= 1;     // one byte differs: another string
        EXPECT_NE(intern_word(padded, n, padded_hash(padded, n)), word);
    }
}

TEST(List, KeepsOrderAndEndsArrays) {
    // A null list still gives a real array holding just the terminator, so callers can walk it
    // without testing for an empty list.
    void **empty = list_to_array(nullptr, nullptr);
    EXPECT_EQ(empty[0], nullptr);
    int items[3];
    List *list = nullptr;
    // list_append returns the list to use from then on, so its result has to be stored back each
    // time.
    for (int &item : items) list = list_append(&item, list);
    EXPECT_EQ(list_length(list), 3);
    void **array = list_to_array(list, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_EQ(array[i], &items[i]);
    EXPECT_EQ(array[3], nullptr);
}

TEST(Formatter, Conversions) {
    ensure_types();
    // The conversion %w prints the third member, so this one gives 12 and not 3. A null or empty
    // file name drops both the name and the colon.
    SourcePos with_file = {intern_string("x.c"), 3, 12};
    SourcePos without_file = {nullptr, 0, 7};
    SourcePos empty_file = {intern_string(""), 0, 8};
    // The rows are all formatted before the first comparison, so each result must survive the
    // later calls. An unknown conversion such as %q prints its letter and takes no argument, which
    // is why 'A' is still there for %c.
    struct { const char *got, *expected; } rows[] = {
        {format_string("%d", INT_MIN), "-2147483648"},
        {format_string("%d|%d", 0, -15), "0|-15"},
        {format_string("[%s]", static_cast<const char *>(nullptr)), "[]"},
        {format_string("%k %k %k", 39, 127, 59 + 128), "++ end of input ;"},
        {format_string("%w", &with_file), "x.c:12"},
        {format_string("%w", &without_file), "7"},
        {format_string("%w", &empty_file), "8"},
        {format_string("%q%%%c", 'A'), "q%A"},
        {format_string("%o %x", 8u, 0xBEEFu), "10 beef"},
        {format_string("%t", static_cast<Type *>(nullptr)), "void"},
    };
    for (auto &row : rows) EXPECT_STREQ(row.got, row.expected);
}

TEST(Formatter, DiagnosticLeavesPendingOutputInPlace) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    print_output("first ");
    // This goes to descriptor 2 while "first " is still waiting in the output buffer; the message
    // must neither mix with that text nor discard it.
    print_to(2, "message %d\n", 1);
    print_output("second\n");
    flush_output();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "message 1\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "first second\n");
}

TEST(Formatter, LongStringsDoNotOverrunTheBuffer) {
    std::string long_text(10000, 'a');
    testing::internal::CaptureStdout();
    // One call writes 10000 + 1 + 10000 + 1 = 20002 characters.
    print_output("%s|%s\n", long_text.c_str(), long_text.c_str());
    flush_output();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), long_text + "|" + long_text + "\n");
}

TEST(Formatter, StringResultOver511CharactersIsAnInternalError) {
    std::string text(511, 'b');
    // 511 characters and the final zero byte make 512 bytes, the longest result accepted; one
    // character more ends the program with status 1.
    EXPECT_EQ(strlen(format_string("%s", text.c_str())), 511u);
    std::string longer(512, 'b');
    EXPECT_EXIT(format_string("%s", longer.c_str()), testing::ExitedWithCode(1),
                "compiler error in \\.\\.\\\\\\.\\.\\\\c\\\\output--assertion failure at line 41");
}

TEST(Symbols, LabelCounterAdvances) {
    int first = next_label(1);
    // The argument is how many consecutive labels to reserve, and the result is the first of them.
    // This call takes first + 1 to first + 3, so the next one returns first + 4.
    EXPECT_EQ(next_label(3), first + 1);
    EXPECT_EQ(next_label(1), first + 4);
}

// Generated labels are found by number within their function's table: the same number gives
// the same symbol, a label not yet made is absent, a label numbered before the table still
// counts, and a new table starts empty.
TEST(Symbols, LabelsAreFoundByNumberInTheirTable) {
    ensure_types();
    int before = next_label(1);
    labels = new_table(nullptr, LABELS);
    int first = next_label(2);
    // find_label only looks: reserving a number with next_label makes no symbol, and label_symbol
    // is what creates one.
    EXPECT_EQ(find_label(first), nullptr);
    Symbol *a = label_symbol(first);
    EXPECT_EQ(label_symbol(first), a);
    EXPECT_EQ(find_label(first), a);
    EXPECT_EQ(a->u.l.label, first);
    EXPECT_EQ(std::string(a->name), std::to_string(first));
    EXPECT_EQ(std::string(a->asm_name), "L" + std::to_string(first));
    EXPECT_EQ(find_label(first + 1), nullptr);
    Symbol *far = label_symbol(first + 5000);           // the index grows to hold it
    EXPECT_EQ(find_label(first + 5000), far);
    // The earlier entry must survive the growth caused by the distant label.
    EXPECT_EQ(label_symbol(first), a);
    // This number was reserved before the table was made, so it lies below the table's own range
    // and still has to work like the others.
    EXPECT_EQ(find_label(before), nullptr);
    Symbol *early = label_symbol(before);
    EXPECT_NE(early, a);
    EXPECT_EQ(find_label(before), early);
    EXPECT_EQ(label_symbol(before), early);
    labels = new_table(nullptr, LABELS);
    EXPECT_EQ(find_label(first), nullptr);
    EXPECT_EQ(find_label(before), nullptr);
    EXPECT_NE(label_symbol(first), a);
}

TEST(Symbols, ConstantsAreSharedByTypeAndValue) {
    ensure_types();
    ConstValue v;
    // Clearing the whole value first leaves no stray bytes beside the member that is set, which a
    // comparison of constants could otherwise notice.
    memset(&v, 0, sizeof v);
    v.i = 1;
    EXPECT_EQ(constant(int_type, v), int_constant(1));
    EXPECT_NE(constant(int_type, v), constant(unsigned_type, v));
    ConstValue half_f, half_d;
    memset(&half_f, 0, sizeof half_f);
    memset(&half_d, 0, sizeof half_d);
    half_f.f = 0.5f;
    half_d.d = 0.5;
    EXPECT_NE(constant(float_type, half_f), constant(double_type, half_d));
    EXPECT_EQ(constant(float_type, half_f), constant(float_type, half_f));
    ConstValue big;
    memset(&big, 0, sizeof big);
    big.u = 40000;
    // 40000 is 9c40 in hexadecimal. The unsigned constant is written in that form with a leading
    // space and dollar sign, while the int constants below are plain decimal.
    EXPECT_STREQ(constant(unsigned_type, big)->asm_name, " $9c40");
    EXPECT_STREQ(int_constant(255)->asm_name, "255");
    EXPECT_STREQ(int_constant(-5)->asm_name, "-5");
}

TEST(Symbols, InstallPushesOneTableForTheCurrentLevel) {
    ensure_types();
    SymbolTable *outer = identifiers;
    int saved_level = level;
    // No table exists for this deeper level yet, so the first install pushes one in front of
    // outer, and the second install must reuse it.
    level = LOCAL + 2;
    Symbol *p = install(intern_string("deep_name"), &identifiers, 0);
    EXPECT_EQ(identifiers->level, LOCAL + 2);
    EXPECT_EQ(identifiers->previous, outer);
    EXPECT_EQ(p->scope, LOCAL + 2);
    EXPECT_EQ(lookup(intern_string("deep_name"), identifiers), p);
    Symbol *q = install(intern_string("second_name"), &identifiers, 0);
    EXPECT_EQ(identifiers->previous, outer);
    EXPECT_EQ(q->up, p);
    // Leaving the scope means pointing identifiers back at the outer table. Both globals are
    // restored because later tests use them.
    identifiers = outer;
    level = saved_level;
    EXPECT_EQ(lookup(intern_string("deep_name"), identifiers), nullptr);
}

// The tag table of the unit grows as it fills: after several doublings every name is still
// found, and a name installed twice before the table grew is found as its newest symbol.
TEST(Symbols, UnitTableKeepsEveryNameAsItGrows) {
    ensure_types();
    enum { NAMES = 70000, TWICE = 20000 };
    std::vector<const char *> names;
    std::vector<Symbol *> first, second;
    for (int i = 0; i < NAMES; i++) names.push_back(intern_string(("grown_tag_" + std::to_string(i)).c_str()));
    for (int i = 0; i < TWICE; i++) first.push_back(install(names[i], &tags, 1));
    // These second symbols are added before the remaining 50000 names, so the table grows again
    // with duplicates in it and must keep the newer symbol ahead of the older.
    for (int i = 0; i < TWICE; i++) second.push_back(install(names[i], &tags, 1));
    for (int i = TWICE; i < NAMES; i++) first.push_back(install(names[i], &tags, 1));
    // first[i] belongs to names[i] throughout, because its two filling loops run on from each
    // other; second covers just the indices below TWICE.
    for (int i = 0; i < NAMES; i++)
        ASSERT_EQ(lookup(names[i], tags), i < TWICE ? second[i] : first[i]) << names[i];
    EXPECT_EQ(lookup(intern_string("grown_tag_none"), tags), nullptr);
}

TEST(Symbols, TemporaryReuseNeedsSizeAndAlignment) {
    ensure_types();
    // This int has size 2 and alignment 2, stricter than int_type, so a slot made for it can serve
    // an int_type but not the other way round.
    Type *aligned = make_type(INT, nullptr, 2, 2, nullptr);
    Symbol *a = make_temporary(AUTO, aligned);
    a->ref = 1;
    release_temporary(a);
    EXPECT_EQ(make_temporary(AUTO, int_type), a);       // size 2, alignment 1
    a->ref = 1;
    Symbol *b = make_temporary(AUTO, int_type);
    b->ref = 1;
    release_temporary(b);
    EXPECT_NE(make_temporary(AUTO, aligned), b);        // alignment 1 cannot serve 2
    drop_temporaries(AUTO, -1);
}

} // namespace

namespace {

// The count starts one below the limit, so this error is the one that reaches it; the message must
// still come out with its number before the exit. The statement runs in a child process, so
// error_count is unchanged for the tests that follow.
TEST(Diagnostics, InternalErrorAtTheErrorLimitIsWrittenWhole) {
    EXPECT_EXIT(
        {
            error_count = error_limit - 1;
            internal_error("..\\..\\c\\sym", "assertion failure at line %d\n", 7);
        },
        testing::ExitedWithCode(1), "compiler error in \\.\\.\\\\\\.\\.\\\\c\\\\sym--assertion failure at line 7");
}

} // namespace
