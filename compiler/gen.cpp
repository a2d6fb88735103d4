// The macro code generator: its options, the banner, the assembler names of symbols, the
// pseudo registers and temporaries, and the entry points through which the front end hands
// it data and functions.
#include "compiler.h"

#include <cstdlib>
#include <cstring>

const char *label_prefix = "";      // text after "L" in generated labels
int opt_level;                      // 0 to 3, fixed by the options
const char *register_names[8];      // reg0 to reg7
Symbol *temporaries[32];            // tmp0 to tmp7 named; 8 to 31 take frame slots

static void read_generator_option(const char *arg) {
    if (strncmp(arg, "-N", 2) == 0) label_prefix = intern_string(arg + 2);
    else if (strcmp(arg, "-O0") == 0) opt_level = 1;
    else if (strcmp(arg, "-O") == 0 || strcmp(arg, "-O1") == 0) opt_level = 2;
    else if (strcmp(arg, "-O2") == 0) opt_level = 3;
    else {
        print_output("Unknown option %s\n", arg);
        flush_output();
        exit(1);
    }
}

static void make_temporaries() {
    for (int i = 0; i < 8; i++) register_names[i] = format_string("reg%d", i);
    for (int i = 0; i < 32; i++) {
        Symbol *p = new_record<Symbol>(&permanent_arena);
        p->name = intern_number(i);
        p->temporary = 1;
        p->generated = 1;
        p->u.temp.number = i;
        if (i < 8) {
            p->asm_name = format_string("tmp%d", i);
            p->address_mode = 'C';
        }
        temporaries[i] = p;
    }
}

void begin_program(int argc, char **argv) {
    print_output("/* 16bit code V1.21 for the C=16 virtual machine */\n"
                 "/* macro-assembly text: one macro call or label per line */\n"
                 "/* written by the Varnock compiler */\n");
    for (int i = 1; i < argc; i++) read_generator_option(argv[i]);
    make_temporaries();
}

void end_program() {}

// Constants are named by their text, with a leading "0x" written as a blank and "$";
// local statics and generated symbols get "L" labels; everything else "_" and its name.
void define_symbol(Symbol *p) {
    if (p->scope == CONSTANTS) {
        const char *name = p->name;
        if (name[0] == '0' && name[1] == 'x' && unqualified(p->type)->op != ARRAY) {
            p->name = format_string(" $%s", name + 2);
        }
        p->asm_name = p->name;
    } else if (p->scope > PARAM && p->sclass == STATIC) {
        p->asm_name = format_string("L%s%d", label_prefix, next_label(1));
    } else if (p->generated) {
        p->asm_name = format_string("L%s%s", label_prefix, p->name);
    } else {
        p->asm_name = format_string("_%s", p->name);
    }
    p->address_mode = 'C';
}

void export_symbol(Symbol *p) {}
void import_symbol(Symbol *p) {}
void select_segment(int segment) {}

// A "%" followed by a byte 0 to 9 stands for the operand of that referenced symbol.
void emit_asm(const char *text, Symbol **symbols) {
    int n = 0;
    while (symbols && symbols[n]) n++;
    int length = interned_length(text);
    char one[2] = {0, 0};
    for (int i = 0; i < length; i++) {
        unsigned char next = i + 1 < length ? static_cast<unsigned char>(text[i + 1]) : 255;
        if (text[i] == '%' && next < n) {
            write_string(symbols[next]->asm_name);
            i++;
            continue;
        }
        one[0] = text[i];
        if (one[0]) write_string(one);
    }
    print_output("\n");
}
