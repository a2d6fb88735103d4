// Declarations: the loop over the external declarations of the translation unit.
#include "compiler.h"

static bool starts_declaration(int token_code) {
    int kind = token_kind(token_code);
    return kind == CHAR || kind == STATIC || token_code == ID;
}

// Until declarations are parsed, a declaration's tokens are passed over up to its ";".
static void parse_declaration() {
    while (t != ';' && t != EOI) t = next_token();
    if (t == ';') t = next_token();
}

// program = { external-declaration }
void parse_program() {
    int handled = 0;
    level = GLOBAL;
    while (t != EOI) {
        if (starts_declaration(t)) {
            parse_declaration();
        } else {
            if (t == ';') warning("empty declaration\n");
            else error("unrecognized declaration\n");
            t = next_token();
        }
        handled++;
    }
    if (handled == 0) warning("empty input file\n");
}

void finish_program() {}
