// What the compiler's unit tests share: the compiler's start-up done once per test program,
// texts compiled or read through the input buffer, the error stream of an action, a clean
// diagnostic state per test, and builders of hand-made trees.
#pragma once

#include "compiler.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace support {

// The types exist once per test program, as once per compilation; whichever test file
// runs first makes them.
inline void ensure_types() {
    if (char_type) return;
    level = GLOBAL;
    init_types();
}

// The types and the code generator's resources (its banner goes nowhere).
inline void ensure_compiler() {
    static bool ready = false;
    if (ready) return;
    ensure_types();
    char name[] = "compiler";
    char *argv[] = {name, nullptr};
    testing::internal::CaptureStdout();
    begin_program(1, argv);
    flush_output();
    testing::internal::GetCapturedStdout();
    ready = true;
}

// What the action wrote on the error stream.
inline std::string stderr_of(const std::function<void()> &action) {
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// Compiles the text as a whole input; returns the diagnostics.
inline std::string compile(const std::string &source) {
    ensure_compiler();
    error_count = 0;
    testing::internal::CaptureStdout();
    std::string diagnostics = stderr_of([&] {
        compile_text(intern_string(source.c_str()));
        flush_output();
    });
    testing::internal::GetCapturedStdout();
    return diagnostics;
}

// The text as a file read through the input buffer; the file lives as long as the object.
struct FileInput {
    FILE *f;
    explicit FileInput(const std::string &text) {
        f = tmpfile();
        fwrite(text.data(), 1, text.size(), f);
        fflush(f);
        rewind(f);
        input_init(fileno(f));
    }
    ~FileInput() { fclose(f); }
};

// A test with the diagnostic settings as a compilation starts them, and no file name, no
// position and no error counted; the error limit is out of reach.
class FrontEndTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ensure_types(); }
    void SetUp() override {
        ASSERT_EQ(level, GLOBAL);
        saved_first_file = first_file;
        first_file = nullptr;
        current_pos = SourcePos{};
        error_count = 0;
        error_limit = 1000000;
        strict_level = 0;
        cross_reference = 0;
        warnings_off = 0;
    }
    void TearDown() override {
        while (level > GLOBAL) close_scope();
        first_file = saved_first_file;
        strict_level = 0;
        cross_reference = 0;
        error_count = 0;
        error_limit = 20;
    }
    const char *saved_first_file = nullptr;
};

// A tree node made by hand, in the function arena.
inline Tree *tree(int op, Type *ty, Tree *left = nullptr, Tree *right = nullptr) {
    Tree *p = new_record<Tree>(&function_arena);
    p->op = op;
    p->type = ty;
    p->kids[0] = left;
    p->kids[1] = right;
    return p;
}

// The address of a symbol, by its scope: a parameter, a global or a local.
inline Tree *address(Symbol *p) {
    int op = p->scope == PARAM ? ADDRF + P : p->scope == GLOBAL ? ADDRG + P : ADDRL + P;
    Tree *t = tree(op, pointer_to(p->type));
    t->u.sym = p;
    return t;
}

} // namespace support
