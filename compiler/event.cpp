// Instrumentation: the options that add null-pointer checks and call tracing to the
// compiled program, the symbols they make, and the hook lists through which they act.
#include "compiler.h"

#include <cstring>

// the printing routine of call tracing; null until the first -t
static Symbol *trace_printer;

// the end-of-compilation hooks; the instruments attach to it
static List *end_hooks;

// The report routine compiled into a program that dereferenced a pointer under -n.
static const char null_check_text[] =
    "static void _YYnull(int line,...) {\n"
    "\tchar buf[200];\n"
    "\tsprintf(buf, \"null pointer dereferenced @%s:%d\\n\", _YYfile, line);\n"
    "\twrite(2, buf, strlen(buf));\n"
    "\tabort();\n"
    "}\n";

Symbol *make_symbol(int sclass, const char *name, Type *ty) {
    Symbol *p;
    if (sclass == EXTERN) {
        p = install(intern_string(name), &globals, 1);
    } else {
        p = new_record<Symbol>(&permanent_arena);
        p->name = intern_string(name);
        p->scope = GLOBAL;
    }
    p->sclass = uint8_t(sclass);
    p->type = ty;
    define_symbol(p);
    p->defined = 1;
    return p;
}

// A function type with the prototype (first, ...).
static Type *variadic_function(Type *result, Type *first) {
    Type **proto = static_cast<Type **>(allocate(3 * sizeof(Type *), &permanent_arena));
    proto[0] = first;
    proto[1] = void_type;
    proto[2] = nullptr;
    return function_returning(result, proto);
}

void null_check_option() {
    if (null_check_symbol) return;
    null_check_symbol = make_symbol(EXTERN, "_YYnull", variadic_function(void_type, int_type));
    null_check_symbol->sclass = STATIC;
}

void trace_option(const char *printer) {
    if (trace_printer) return;
    trace_printer = make_symbol(STATIC, *printer ? printer : "printf",
                                variadic_function(void_type, pointer_to(char_type)));
    trace_printer->sclass = EXTERN;
}

void run_end_hooks() {
    if (!end_hooks) return;
}

void clear_hooks() { end_hooks = nullptr; }

// The routine is compiled only when a check referred to it.
void compile_null_check() {
    Symbol *p = null_check_symbol;
    if (p->ref <= 0) {
        p->ref = 1000;
        return;
    }
    strict_level = 0;
    p->defined = 0;
    null_check_symbol = nullptr;
    compile_text(format_string("static char *_YYfile = \"%s\";\n", file));
    compile_text(null_check_text);
}
