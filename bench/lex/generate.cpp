// Writes a large preprocessed C text for the tokenizer benchmark: line markers, declarations,
// function bodies with expressions, constants of every kind, strings and comments, over a
// vocabulary of a few thousand identifiers, as an expanded header-heavy source looks.
//   generate MEGABYTES > big.i
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static unsigned seed = 2024;

// Unsigned overflow wraps, so the state is kept modulo 2^32. The low eight bits, which repeat
// soonest, are shifted out, and the remaining 24 are reduced to 0 through n - 1; n must not be 0.
static unsigned next_random(unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) & 0xffffff) % n;
}

// Filled once before any text is written and unchanged afterwards, so the pointers that name()
// hands out stay valid.
static std::vector<std::string> names;

static void make_names() {
    const char *stems[] = {"count", "buffer", "index", "node", "next", "value", "length", "table",
                           "state", "flags", "result", "offset", "size", "entry", "key", "limit"};
    for (int i = 0; i < 3000; i++) {
        std::string s = stems[i % 16];
        // The quotient keeps the names distinct: 0 to 15 are the bare stems, 16 gives count_1 and
        // 2999 gives table_187.
        if (i >= 16) s += "_" + std::to_string(i / 16);
        names.push_back(s);
    }
}

static const char *name() { return names[next_random(unsigned(names.size()))].c_str(); }

// Each name is drawn independently, so the text forms valid tokens but its declarations and uses
// need not agree.
static void write_declarations() {
    printf("extern int %s(const char *%s, unsigned long %s);\n", name(), name(), name());
    printf("static char %s[%u] = \"text with \\t escapes \\x41 and \\\"quotes\\\"\";\n", name(), next_random(200) + 1);
    printf("typedef struct %s { int %s; long %s; struct %s *%s; } %s;\n", name(), name(), name(), name(), name(), name());
}

static void write_function(int n) {
    printf("/* function %d: walks the table and updates the counters */\n", n);
    printf("int %s(int %s, char *%s)\n{\n", name(), name(), name());
    printf("    register int %s = 0x%x, %s = %uU;\n", name(), next_random(0xffff), name(), next_random(100000));
    // The cast comes before the subtraction so that the exponent is signed, from -10 to 9.
    printf("    double %s = %u.%ue%d;\n", name(), next_random(1000), next_random(1000), int(next_random(20)) - 10);
    printf("    for (%s = 0; %s < %u; %s++) {\n", name(), name(), next_random(100), name());
    printf("        if (%s[%s] == '\\n' || %s->%s >= %u)\n", name(), name(), name(), name(), next_random(1000));
    printf("            %s += (%s << %u) & ~%s;\n", name(), name(), next_random(8), name());
    printf("        else\n            %s = %s(%s, \"%s\", %uL) / %u;\n", name(), name(), name(), name(), next_random(99999), next_random(9) + 1);
    printf("    }\n");
    printf("\twhile (%s != 0 && %s.%s <= %s) %s--;\n", name(), name(), name(), name(), name());
    printf("    return %s ? %s : sizeof(%s) * %u;\n}\n\n", name(), name(), name(), next_random(64));
}

int main(int argc, char **argv) {
    double megabytes = argc > 1 ? atof(argv[1]) : 40;
    make_names();
    long long target = (long long)(megabytes * 1e6), written = 0;
    // The size is tested between rounds only, so the last function is complete and the output may
    // run past the target.
    for (int n = 0; written < target; n++) {
        if (n % 50 == 0) written += printf("# %d \"include/header%d.h\"\n", 1 + n % 900, n % 37);
        write_declarations();
        write_function(n);
        // With stdout redirected to a file, its position counts buffered bytes too and replaces
        // the sum kept for the marker.
        written = ftell(stdout);
    }
    return 0;
}
