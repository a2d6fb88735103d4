// The compiler program: everything happens in the compilation sequence of main.cpp, on a
// thread of its own with a large stack. The parser and the tree walks recurse once for every
// level of nesting, and a unit may nest blocks as deep as the scope levels go (65535) and
// expressions deeper still. Should even this stack run out, the input is reported as nested
// too deeply, with exit status 1, rather than the program crashing.
#include "compiler.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

// The stack is reserved, not committed: only the pages that deep nesting reaches are used.
// Below it lies an inaccessible guard, whose faults mean the stack has run out.
static const size_t STACK_SIZE = size_t(1) << 30;
static const size_t GUARD_SIZE = size_t(1) << 20;
static const size_t SIGNAL_STACK_SIZE = size_t(1) << 16;

static char *guard_start;
static int program_argc;
static char **program_argv;
static struct sigaction previous_segv, previous_bus;

// A fault in the guard is the end of the stack. Any other fault is a fault of the compiler:
// the handlers found at the start come back, and the fault recurs and is handled as it would
// have been.
static void on_fault(int, siginfo_t *info, void *) {
    char *address = static_cast<char *>(info->si_addr);
    if (address < guard_start || address >= guard_start + GUARD_SIZE) {
        sigaction(SIGSEGV, &previous_segv, nullptr);
        sigaction(SIGBUS, &previous_bus, nullptr);
        return;
    }
    reset_output_stream();
    flush_output();
    error("input nested too deeply\n");
    _exit(1);
}

static void catch_stack_end() {
    stack_t signal_stack = {};
    signal_stack.ss_sp = malloc(SIGNAL_STACK_SIZE);
    signal_stack.ss_size = SIGNAL_STACK_SIZE;
    if (!signal_stack.ss_sp || sigaltstack(&signal_stack, nullptr) != 0) return;
    struct sigaction action = {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previous_segv);
    sigaction(SIGBUS, &action, &previous_bus);
}

static void *compile(void *) {
    catch_stack_end();
    compiler_main(program_argc, program_argv);
    return nullptr;
}

int main(int argc, char **argv) {
    program_argc = argc;
    program_argv = argv;
    void *space = mmap(nullptr, GUARD_SIZE + STACK_SIZE, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    pthread_attr_t attributes;
    pthread_t thread;
    if (space != MAP_FAILED && mprotect(space, GUARD_SIZE, PROT_NONE) == 0) {
        guard_start = static_cast<char *>(space);
        if (pthread_attr_init(&attributes) == 0 &&
            pthread_attr_setstack(&attributes, guard_start + GUARD_SIZE, STACK_SIZE) == 0 &&
            pthread_create(&thread, &attributes, compile, nullptr) == 0) {
            pthread_join(thread, nullptr);     // the compilation ends the program itself
            return 0;
        }
    }
    // without room for a large stack the compilation runs on the ordinary one
    compiler_main(argc, argv);
}
