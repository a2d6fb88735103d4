// The compiler's entry: the command line, the global settings the options set, the
// redirection of the named files to the standard input and output, and the compilation
// sequence from start-up to the exit status.
#include "compiler.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const char *program_name;       // the first command-line word
int debug_level;                // option -g
int cross_reference;            // option -x, counted
int strict_level;               // option -A, counted
int print_declarations;         // option -P, counted
double switch_density = 0.5;    // option -s
Symbol *null_check_symbol;      // option -n: the null-check routine, until it is compiled

// the file names of the command line; null when not given
static const char *input_name, *output_name;

// the arguments handed on to the code generator, after the program name
static char **generator_argv;
static int generator_argc;

static void pass_on(char *arg) { generator_argv[generator_argc++] = arg; }

// A number as the options write it: decimal, octal with a leading 0, hexadecimal with 0x.
static int option_number(const char *s, const char **end) {
    char *stop;
    long n = strtol(s, &stop, 0);
    if (end) *end = stop;
    if (n > 2147483647L) return 2147483647;
    if (n < -2147483647L - 1) return -2147483647 - 1;
    return int(n);
}

// "name=size[,align[,flag]]" for a basic type of the tag table; false when the name is none.
static bool type_metric_option(const char *arg) {
    const char *eq = strchr(arg, '=');
    if (!eq) return false;
    Symbol *p = lookup(intern_text(arg, int(eq - arg)), tags);
    if (!p) return false;
    Type *ty = p->type;     // null for the pointer types' name: only its flag applies
    const char *s;
    int size = option_number(eq + 1, &s);
    if (ty && size > 0) ty->size = size;
    if (*s == ',') {
        int align = option_number(s + 1, &s);
        if (ty && align > 0) ty->align = int16_t(align);
        if (*s == ',') p->addressed = s[1] != '\0' && s[1] != '0';
    }
    return true;
}

static void file_name_argument(char *arg) {
    if (!input_name) input_name = arg;
    else if (!output_name) output_name = arg;
    else pass_on(arg);
}

static void read_option(char *arg) {
    if (strcmp(arg, "-g") == 0) debug_level = 2;
    else if (arg[0] == '-' && arg[1] == 'g' && arg[2] >= '0' && arg[2] <= '9') debug_level = arg[2] - '0';
    else if (strcmp(arg, "-x") == 0) cross_reference++;
    else if (strcmp(arg, "-A") == 0) strict_level++;
    else if (strcmp(arg, "-P") == 0) print_declarations++;
    else if (strcmp(arg, "-w") == 0) warnings_off++;
    else if (strcmp(arg, "-b") == 0 || strcmp(arg, "-C") == 0 || strncmp(arg, "-a", 2) == 0) profiling_option(arg);
    else if (strcmp(arg, "-n") == 0) null_check_option();
    else if (strncmp(arg, "-t", 2) == 0) trace_option(arg + 2);
    else if (strcmp(arg, "-v") == 0) print_to(2, "%s version %d.%d\n", program_name, 1, 9);
    else if (strncmp(arg, "-s", 2) == 0) switch_density = atof(arg + 2);
    else if (strncmp(arg, "-e", 2) == 0) {
        int n = option_number(arg + 2, nullptr);
        if (n > 0) error_limit = n;
    } else if (strchr(arg, '=') && type_metric_option(arg)) {
    } else if (strcmp(arg, "-") == 0 || arg[0] != '-') file_name_argument(arg);
    else if (strcmp(arg, "-XP") == 0) pass_on(const_cast<char *>("-p"));
    else if (strncmp(arg, "-X", 2) == 0) {
        arg[1] = '-';       // "-Xfoo" reaches the generator as "-foo"
        pass_on(arg + 1);
    } else pass_on(arg);
}

static void read_options(int argc, char **argv) {
    generator_argv = static_cast<char **>(allocate(size_t(argc + 1) * sizeof(char *), &permanent_arena));
    generator_argv[generator_argc++] = argv[0];
    for (int i = 1; i < argc; i++) read_option(argv[i]);
    generator_argv[generator_argc] = nullptr;
}

static void open_files() {
    if (input_name && input_name[0] != '-') {
        close(0);
        if (open(input_name, O_RDONLY) != 0) {
            print_to(2, "%s: can't read %s\n", program_name, input_name);
            exit(1);
        }
    }
    if (output_name && output_name[0] != '-') {
        close(1);
        if (open(output_name, O_WRONLY | O_CREAT | O_TRUNC, 0666) != 1) {
            print_to(2, "%s: can't write %s\n", program_name, output_name);
            exit(1);
        }
    }
}

// Makes the text the whole remaining input and compiles it, as the null-check routine is.
void compile_text(const char *text) {
    input_from_string(text);
    t = next_token();
    parse_program();
}

[[noreturn]] static void finish() {
    run_end_hooks();
    clear_hooks();
    if (null_check_symbol) compile_null_check();
    finish_program();
    end_program();
    flush_output();
    exit(error_count > 0 ? 1 : 0);
}

void compiler_main(int argc, char **argv) {
    program_name = argv[0];
    init_types();
    level = GLOBAL;
    read_options(argc, argv);
    if (void_ptr_type->size > int_type->size) internal_error("..\\..\\c\\main", "assertion failure at line %d\n", 35);
    open_files();
    input_init(0);
    // the banner comes first, even when the first token is an asm text written at once
    begin_program(generator_argc, generator_argv);
    t = next_token();
    parse_program();
    finish();
}
