// Fuzzing harness of the formula evaluator: each input is a formula, compiled, evaluated
// at a few arguments and written as a whole number. Not part of the build; see build.sh.
#include "driver.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    Formula formula = compile_formula(text);
    if (formula.code_length < 0 || formula.code_length > MAX_CODE) abort();
    for (long double x : {0.0L, 1.0L, -2.5L}) evaluate_formula(formula, x);
    std::string whole = whole_number_text(formula_whole_number(text));
    if (whole.empty() || whole == "-0") abort();
    return 0;
}
