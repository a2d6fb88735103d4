// The filters' replace-all routine and their two line readers.
#include "filters.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

// Replacement works in place and stops at 255 bytes. 200 underscores would grow to 400 bytes; the
// cut leaves 127 whole pairs and a single y.
TEST(ReplaceAll, EveryOccurrenceOnceAndTheCut) {
    std::string yx_run;
    for (int i = 0; i < 200; i++) yx_run += "yx";
    const struct { std::string line, pattern, replacement, expected; } cases[] = {
        {"a__b", "_", "yx", "ayxyxb"},
        {"a;b;;c", ";", ";\r\n", "a;\r\nb;\r\n;\r\nc"},
        {"lda #$10", "#", "# ", "lda # $10"},
        {"##", "#", "# ", "# # "},
        {"x\\ny\\", "\\n", "\\x0D", "x\\x0Dy\\"},
        {"\tBYTE 1", "\tBYTE", ".BYTE", ".BYTE 1"},
        {"no match", "_", "yx", "no match"},
        {"", "_", "yx", ""},
        {"STRINGSTRING", "STRING", ".text", ".text.text"},
        {std::string(200, '_'), "_", "yx", yx_run.substr(0, 255)},
        // the cut lands inside a replacement; nothing after it is looked at
        {std::string(254, 'a') + "__", "_", "yx", std::string(254, 'a') + "y"},
    };
    for (const auto &c : cases) {
        std::string line = c.line;
        replace_all(line, c.pattern, c.replacement);
        EXPECT_EQ(line, c.expected) << c.line;
        EXPECT_LE(line.size(), MAX_LINE);
    }
}

// The temporary file is binary, so CR, LF and zero bytes are read back as written. The rewind is
// needed between writing and reading, and closing the file also removes it.
static FILE *input_of(const std::string &bytes) {
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    return f;
}

// Every line up to the end, as "line|" per line, and the reader's last result.
static std::string byte_lines(const std::string &bytes, int &result) {
    FILE *f = input_of(bytes);
    std::string all, line;
    // Empty input never enters the loop, so the result needs this starting value.
    result = BYTE_LINE_READ;
    while (!text_at_end(f)) {
        result = read_byte_line(f, line);
        if (result != BYTE_LINE_READ) break;
        all += line + "|";
    }
    fclose(f);
    return all;
}

// CR, LF and CR LF each end one line. In "a\r\r\n" the first CR ends "a" and the pair after it
// ends an empty line. Of 300 z's 255 are kept, and the rest is skipped up to the terminator, so
// "next" is still a line of its own.
TEST(ByteLines, TerminatorsAndTheirPairs) {
    const struct { std::string bytes, lines; int result; } cases[] = {
        {"", "", BYTE_LINE_READ},
        {"a\r\nb\n", "a|b|", BYTE_LINE_READ},
        {"a\rb\r", "a|b|", BYTE_LINE_READ},
        {"a\n\rb\n", "a||b|", BYTE_LINE_READ},      // LF then CR: the CR ends an empty line
        {"a\r\r\nb\n", "a||b|", BYTE_LINE_READ},
        {"\n\n", "||", BYTE_LINE_READ},
        {"a\nlast", "a|", BYTE_LINE_BROKEN},         // no terminator: the line is not returned
        {std::string("x\0\xff\n", 4), std::string("x\0\xff|", 4), BYTE_LINE_READ},
        {std::string(300, 'z') + "\nnext\n", std::string(255, 'z') + "|next|", BYTE_LINE_READ},
    };
    for (const auto &c : cases) {
        int result = -1;
        EXPECT_EQ(byte_lines(c.bytes, result), c.lines) << c.bytes;
        EXPECT_EQ(result, c.result) << c.bytes;
    }
}

// A pipe cannot be repositioned, so looking past the terminator cannot be undone. The line itself
// has been filled in by then.
TEST(ByteLines, StepBackFailsOnAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "a\nb\n", 4), 4);
    // With the writing end closed, a read beyond the four bytes sees the end instead of waiting.
    close(fds[1]);
    FILE *f = fdopen(fds[0], "rb");
    std::string line;
    EXPECT_EQ(read_byte_line(f, line), BYTE_LINE_NO_STEP_BACK);
    EXPECT_EQ(line, "a");
    fclose(f);
}

static std::vector<std::string> text_lines(const std::string &bytes) {
    FILE *f = input_of(bytes);
    std::vector<std::string> lines;
    std::string line;
    while (!text_at_end(f)) {
        EXPECT_TRUE(read_text_line(f, line));
        lines.push_back(line);
    }
    fclose(f);
    return lines;
}

// Unlike the byte reader, a lone CR is ordinary text here and a last line without LF is returned.
// The CR of a line end does not count towards the 255 bytes; of 256 y's one is lost and "z" still
// starts a new line.
TEST(TextLines, LineEndsAndTheCut) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(text_lines(""), Lines{});
    EXPECT_EQ(text_lines("a\r\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(text_lines("a\r\r\nb\rc"), (Lines{"a\r", "b\rc"}));   // one CR before LF is dropped
    EXPECT_EQ(text_lines("\n\n"), (Lines{"", ""}));
    EXPECT_EQ(text_lines("last"), (Lines{"last"}));
    EXPECT_EQ(text_lines(std::string(255, 'x') + "\r\n"), (Lines{std::string(255, 'x')}));
    EXPECT_EQ(text_lines(std::string(256, 'y') + "\r\nz"), (Lines{std::string(255, 'y'), "z"}));
    EXPECT_EQ(text_lines(std::string("\0\n", 2)), (Lines{std::string(1, '\0')}));
}

// Opening a folder for reading succeeds on Unix, and the first read fails. That is not the end of
// the text, so a loop must check the reader's result as well as text_at_end.
TEST(TextLines, AFolderCannotBeRead) {
    FILE *f = fopen(testing::TempDir().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(text_at_end(f));
    std::string line;
    EXPECT_FALSE(read_text_line(f, line));
    EXPECT_EQ(read_byte_line(f, line), BYTE_LINE_BROKEN);
    fclose(f);
}
