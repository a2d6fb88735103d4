// vm16: runs the macro-assembly text that the compiler writes, on the PC.
// One shared header, cut into sections by module: the macro table, the loader (text to a
// decoded program laid out in 64 KB), the machine (the interpreter), the run-time library.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------
// Exit statuses and errors (every module)

// vm16's own statuses; a program's status is main's value or exit's argument, abort's 134.
enum VmStatus {
  STATUS_USAGE = 70,    // bad command line
  STATUS_FILE = 71,     // a file cannot be read
  STATUS_LOAD = 72,     // a line, operand or name the loader cannot accept
  STATUS_RUNTIME = 73,  // a fault while running: division by zero, bad jump, bad free
  STATUS_STACK = 74,    // the stack or the call stack overflowed
  STATUS_STEPS = 75,    // the step limit of --steps was reached
  STATUS_ABORT = 134,   // abort() was called
};

// An error that stops vm16; the message already names the file and line.
struct VmError {
  int status;           // one of VmStatus
  std::string message;  // text without "vm16: " and without the newline
};

[[noreturn]] void fail(int status, const char *format, ...) __attribute__((format(printf, 2, 3)));

// ---------------------------------------------------------------------------------------
// Macro table (macros.cpp)
//
// Every macro vm16 understands, listed once: its name, its family and the roles of its
// operands in order. Role letters:
//   w b f   a source value of 2, 1 or 4 bytes; takes one operand letter (C A D Z I)
//   W B F   a result cell of 2, 1 or 4 bytes; takes one operand letter (D Z I)
//   c       a named cell changed in place; takes one operand letter (D Z)
//   n       a plain number        p   an argument slot "(sp),n"        l   a label
//   d       the operand text of a data line, read by the data reader
#define VM16_MACROS(X)                                                                   \
  X(DB, DATA, "d") X(DW, DATA, "d") X(DF, DATA, "d") X(ZERO, DATA, "d")                  \
  X(BYTE, DATA, "d") X(STRING, DATA, "d")                                                \
  X(CNST, CODE, "wW") X(ADDR, CODE, "wW")                                                \
  X(INDIRB, CODE, "wB") X(INDIRW, CODE, "wW") X(INDIRF, CODE, "wF") X(INDIRS, CODE, "wW") \
  X(ASGNB, CODE, "bw") X(ASGNW, CODE, "ww") X(ASGNF, CODE, "fw") X(ASGNS, CODE, "wwn")   \
  X(CSBW, CODE, "bW") X(CZBW, CODE, "bW") X(CWB, CODE, "wB") X(MOVW, CODE, "wW")         \
  X(CID, CODE, "wF") X(CFI, CODE, "fW") X(CFF, CODE, "fF") X(NEGF, CODE, "fF")           \
  X(NEGI, CODE, "wW") X(COMW, CODE, "wW") X(LSH1W, CODE, "wW")                           \
  X(INCW, CODE, "c") X(DECW, CODE, "c")                                                  \
  X(ADDW, CODE, "wwW") X(SUBW, CODE, "wwW") X(MULI, CODE, "wwW") X(MULU, CODE, "wwW")    \
  X(DIVI, CODE, "wwW") X(DIVU, CODE, "wwW") X(MODI, CODE, "wwW") X(MODU, CODE, "wwW")    \
  X(ANDW, CODE, "wwW") X(ORW, CODE, "wwW") X(XORW, CODE, "wwW")                          \
  X(LSHW, CODE, "wwW") X(RSHW, CODE, "wwW")                                              \
  X(ADDF, CODE, "ffF") X(SUBF, CODE, "ffF") X(MULF, CODE, "ffF") X(DIVF, CODE, "ffF")    \
  X(EQW, CODE, "wwl") X(NEW, CODE, "wwl") X(EQ0W, CODE, "wl") X(NE0W, CODE, "wl")        \
  X(GEI, CODE, "wwl") X(GEU, CODE, "wwl") X(GTI, CODE, "wwl") X(GTU, CODE, "wwl")        \
  X(LEI, CODE, "wwl") X(LEU, CODE, "wwl") X(LTI, CODE, "wwl") X(LTU, CODE, "wwl")        \
  X(EQF, CODE, "ffl") X(NEF, CODE, "ffl") X(GEF, CODE, "ffl") X(GTF, CODE, "ffl")        \
  X(LEF, CODE, "ffl") X(LTF, CODE, "ffl")                                                \
  X(JUMP, CODE, "w")                                                                     \
  X(ARGW, CODE, "wp") X(ARGS, CODE, "wpn")                                               \
  X(CALLW, CODE, "wnW") X(CALLV, CODE, "wn")                                             \
  X(ENTER, CODE, "nn")                                                                   \
  X(RET, CODE, "") X(RETW, CODE, "w") X(RETF, CODE, "f")                                 \
  X(LEAVE, CODE, "") X(LEAVEW, CODE, "w") X(LEAVEF, CODE, "f")

enum Opcode : uint16_t {
#define VM16_OPCODE(name, family, roles) OP_##name,
  VM16_MACROS(VM16_OPCODE)
#undef VM16_OPCODE
  OP_NATIVE,   // a run-time library routine; `a.value` is its index
  OP_FALLOFF,  // placed after code that data follows: running into it is an error
  OP_COUNT
};

enum MacroFamily : uint8_t { DATA, CODE };

struct MacroInfo {
  const char *name;    // the macro name as written, without operand letters
  MacroFamily family;  // data line or instruction
  const char *roles;   // operand roles, see above
};

const MacroInfo &macro_info(Opcode op);
int find_macro(const char *name, size_t length);  // opcode, or -1 when unknown
int letter_count(const char *roles);              // operand letters the roles take

// ---------------------------------------------------------------------------------------
// Loader (load.cpp): reads the files, lays them out in 64 KB and decodes every instruction.

enum OperandKind : uint8_t {
  K_NONE,
  K_VALUE,       // the value itself: a constant, a resolved address, float bits
  K_FP_ADDRESS,  // the address fp + value
  K_AP_ADDRESS,  // the address ap + value
  K_CELL,        // the contents at the address value
  K_FP_SLOT,     // the contents at fp + value
  K_AP_SLOT,     // the contents at ap + value
  K_SP_SLOT,     // the contents at sp + value (argument slots)
};

// Which pointer an operand's value is added to: none, fp, ap or sp.
enum OperandBase : uint8_t { BASE_NONE, BASE_FP, BASE_AP, BASE_SP };

// The machine reads an operand without a switch: the address or value is
// pointer[base] + value, and `indirect` says whether the contents there are meant.
struct Operand {
  OperandKind kind;
  uint8_t base;      // OperandBase, derived from kind
  uint8_t indirect;  // 1 for cells and slots, derived from kind
  int32_t value;     // see OperandKind
};

struct Instruction {
  Opcode op;
  uint16_t file;    // index into Program::files
  uint32_t line;    // line number in that file
  Operand a, b, c;  // operands in the order of the macro's roles
  int32_t target;   // direct jumps and calls: the instruction index; -1 when computed or none
};

// Where the named cells of vm16 live (as the zero page would hold them).
// A pseudo register may hold a float variable, so each has 4 bytes; temporaries hold words
// only (floating values go to frame temporaries).
const uint16_t TMP0_ADDRESS = 0x10;  // tmp0 to tmp7, 2 bytes each
const uint16_t REG0_ADDRESS = 0x20;  // reg0 to reg7, 4 bytes each
const uint16_t REG_SIZE = 4;
const uint16_t OP1_ADDRESS = 0x40;   // op1
const uint16_t PROGRAM_ADDRESS = 0x100;  // the first file's first byte

struct SourceFile {
  std::string name;  // as named on the command line
  std::string text;  // the whole file
};

struct Program {
  std::vector<std::string> files;      // file names
  std::vector<Instruction> code;       // decoded instructions in address order
  std::vector<std::string> code_text;  // each instruction's line, for --trace
  std::vector<int32_t> code_at;        // 65536 entries: instruction index at an address, or -1
  std::vector<uint8_t> image;          // 65536 bytes: memory as loaded
  int32_t entry;                       // instruction index of _main
  uint32_t data_end;                   // first byte after everything the files placed
};

Program load_program(const std::vector<SourceFile> &files);

// ---------------------------------------------------------------------------------------
// Machine (run.cpp): the interpreter and its state.

// What a call pushes on vm16's own call stack (outside the 64 KB).
struct Frame {
  int32_t return_pc;         // instruction to go on with; -1 ends the program
  int32_t call_pc;           // the calling instruction (its result operand, error lines)
  uint16_t sp, fp, ap;       // the caller's
  uint8_t saved_registers;   // reg0 .. reg(n-1) saved by ENTER
  uint32_t registers[8];     // their values
  uint16_t temporaries[8];   // tmp0 to tmp7 at the call, restored on return
};

// One allocation of the heap; the heap grows down from the top of memory.
struct HeapBlock {
  uint16_t address;  // first byte
  uint32_t size;     // bytes
  bool used;         // false for a free block
};

struct Machine {
  const Program *program;
  uint8_t memory[0x10000];      // the 64 KB, held in the record so no pointer is reloaded
  uint16_t pointer[4];          // 0, fp, ap and sp, indexed by OperandBase
  int32_t pc;                   // index of the instruction being run
  uint32_t return_value;        // the last RETW/RETF value (float bits for RETF)
  std::vector<Frame> frames;    // call stack, innermost last
  uint32_t stack_bottom;        // first stack byte (above static data and main's arguments)
  // heap
  std::vector<HeapBlock> heap;  // blocks in address order
  uint32_t heap_bottom;         // lowest heap byte; the stack must stay below it
  uint32_t random_state;        // rand/srand
  // run control
  bool finished;                // exit, abort or the return of main
  int status;                   // the program's exit status once finished
  bool trace;                   // --trace
  uint64_t step_limit;          // --steps, or the largest count
  // statistics
  uint64_t steps;               // instructions executed
  uint64_t calls;               // calls executed
  uint32_t peak_sp;             // highest stack pointer seen
  // streams: the host's, or captured text for the unit tests
  bool capture;
  std::string captured_out, captured_err, captured_in;
  size_t input_position;        // next byte of captured_in
};

const uint32_t MAX_CALL_DEPTH = 1 << 16;

void start_machine(Machine &m, const Program &program, const std::vector<std::string> &args);
int run_machine(Machine &m);  // runs to the end; returns the status; throws VmError
[[noreturn]] void run_error(Machine &m, int status, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void write_stream(Machine &m, int fd, const char *bytes, size_t count);
std::string instruction_place(const Program &p, int32_t pc);  // "file:line"

inline uint8_t load_byte(const Machine &m, uint32_t a) { return m.memory[a & 0xFFFF]; }
inline uint16_t load_word(const Machine &m, uint32_t a) {
  return (uint16_t)(m.memory[a & 0xFFFF] | m.memory[(a + 1) & 0xFFFF] << 8);
}
inline void store_byte(Machine &m, uint32_t a, uint32_t v) { m.memory[a & 0xFFFF] = (uint8_t)v; }
inline void store_word(Machine &m, uint32_t a, uint32_t v) {
  m.memory[a & 0xFFFF] = (uint8_t)v;
  m.memory[(a + 1) & 0xFFFF] = (uint8_t)(v >> 8);
}
uint32_t load_long(const Machine &m, uint32_t a);
void store_long(Machine &m, uint32_t a, uint32_t v);

// ---------------------------------------------------------------------------------------
// Run-time library (runtime.cpp): routines that a program calls and no file defines.

int find_routine(const std::string &asm_name);  // index for "_printf" and the like, or -1
const char *routine_name(int index);
uint32_t call_routine(Machine &m, int index);   // arguments at ap; returns the value

// printf's formatting; arguments are words read upward from args.
std::string format_text(Machine &m, uint16_t format, uint16_t args);
