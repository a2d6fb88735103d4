// Machine: runs a loaded Program. Owns nothing beyond the Machine record it is given:
// the 64 KB, the pointers SP, fp and ap, and the call stack kept outside the 64 KB.
// Needs the loader's decoded instructions and the run-time library for OP_NATIVE.
//
// Calls: CALLW/CALLV push a Frame (return point, the caller's SP, fp, ap and tmp0-tmp7), set
// the callee's ap to SP and move SP up by the argument bytes; ENTER sets fp to SP, saves
// reg0 to reg(r-1) in the same Frame and moves SP up by the frame size. Every return form
// pops the Frame and restores all of it, so a function without ENTER may call others, and
// values the caller keeps in tmp0-tmp7 across a call (f() + g()) survive it.
#include "vm16.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

// The low word sits at a and the high word at a + 2, so 0x12345678 is stored as 0x5678 followed by
// 0x1234. store_long keeps the same order, and longs, floats and saved registers all depend on the
// two agreeing.
uint32_t load_long(const Machine &m, uint32_t a) {
  return load_word(m, a) | (uint32_t)load_word(m, a + 2) << 16;
}

void store_long(Machine &m, uint32_t a, uint32_t v) {
  store_word(m, a, v & 0xFFFF);
  store_word(m, a + 2, v >> 16);
}

// A pc outside the code, such as the -1 of the first frame, gives just the first file's name, so
// p.files must not be empty.
std::string instruction_place(const Program &p, int32_t pc) {
  if (pc < 0 || pc >= (int32_t)p.code.size()) return p.files[0];
  const Instruction &in = p.code[pc];
  // Library instructions are not reported by file and line; reporting_pc normally steps back to
  // the calling instruction before this case is reached.
  if (in.op == OP_NATIVE) return "(library)";
  return p.files[in.file] + ":" + std::to_string(in.line);
}

// A library routine reports the line that called it.
static int32_t reporting_pc(const Machine &m) {
  const std::vector<Instruction> &code = m.program->code;
  // While a library routine runs, the top frame is the one that call pushed for it, so its call_pc
  // is the program's own instruction.
  if (m.pc >= 0 && m.pc < (int32_t)code.size() && code[m.pc].op == OP_NATIVE && !m.frames.empty())
    return m.frames.back().call_pc;
  return m.pc;
}

// Formats the message first, cut to 399 characters, then puts the source place in front of it.
// Callers count on control not coming back: find_block, for one, has no return value to give after
// it.
void run_error(Machine &m, int status, const char *format, ...) {
  char text[400];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fail(status, "%s: %s", instruction_place(*m.program, reporting_pc(m)).c_str(), text);
}

void write_stream(Machine &m, int fd, const char *bytes, size_t count) {
  // A capturing run collects its output in the Machine instead of the host's streams. Descriptor 2
  // goes to the error text and any other value to the output text.
  if (m.capture) {
    (fd == 2 ? m.captured_err : m.captured_out).append(bytes, count);
    return;
  }
  // The count is passed on because program output may contain NUL bytes.
  fwrite(bytes, 1, count, fd == 2 ? stderr : stdout);
}

// ---- operands -------------------------------------------------------------------------------

static inline float as_float(uint32_t bits) {
  float f;
  // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0f, not
  // 1065353216.0f.
  memcpy(&f, &bits, 4);
  return f;
}

static inline uint32_t float_bits(float f) {
  uint32_t bits;
  memcpy(&bits, &f, 4);
  return bits;
}

// Where a cell or slot operand lives, or the address an address operand names.
static inline __attribute__((always_inline)) uint32_t address_of(const Machine &m, const Operand &o) {
  // start_machine sets pointer[BASE_NONE] to 0, so constants and fixed addresses use the same sum
  // as operands relative to SP, fp or ap, with no branch.
  return m.pointer[o.base] + (uint32_t)o.value;
}

// An indirect operand yields the word stored at its address; any other yields the address itself,
// which for BASE_NONE is simply the constant.
static inline __attribute__((always_inline)) uint16_t read_word(const Machine &m, const Operand &o) {
  uint32_t a = address_of(m, o);
  return o.indirect ? load_word(m, a) : (uint16_t)a;
}

static inline __attribute__((always_inline)) uint8_t read_byte(const Machine &m, const Operand &o) {
  uint32_t a = address_of(m, o);
  return o.indirect ? load_byte(m, a) : (uint8_t)a;
}

// A 4-byte constant keeps all its bits (float constants); an address has 16.
static inline __attribute__((always_inline)) uint32_t read_long(const Machine &m, const Operand &o) {
  if (o.indirect) return load_long(m, address_of(m, o));
  return o.base == BASE_NONE ? (uint32_t)o.value : (uint16_t)address_of(m, o);
}

// A destination is always a place in memory, so the indirect flag is not looked at in the three
// write functions.
static inline __attribute__((always_inline)) void write_word(Machine &m, const Operand &o, uint32_t v) {
  store_word(m, address_of(m, o), v);
}
static inline __attribute__((always_inline)) void write_byte(Machine &m, const Operand &o, uint32_t v) {
  store_byte(m, address_of(m, o), v);
}
static inline __attribute__((always_inline)) void write_long(Machine &m, const Operand &o, uint32_t v) {
  store_long(m, address_of(m, o), v);
}

// Reads the whole block before storing any of it, so source and destination may overlap in either
// direction.
static void copy_block(Machine &m, uint32_t to, uint32_t from, uint32_t size) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; i++) bytes[i] = load_byte(m, from + i);
  for (uint32_t i = 0; i < size; i++) store_byte(m, to + i, bytes[i]);
}

// C leaves out-of-range conversions open: the value wraps modulo 65536; NaN and values
// beyond the 32-bit range give 0.
static uint16_t float_to_word(float f) {
  // The test is written as a negated range so that NaN, for which both comparisons are false, also
  // takes the 0 path.
  if (!(f > -2147483648.0f && f < 2147483648.0f)) return 0;
  // Truncates toward zero, then keeps the low 16 bits: 70000.0f gives 4464 and -1.9f gives 0xFFFF,
  // which is -1 as a signed word.
  return (uint16_t)(int64_t)f;
}

// ---- calls and returns ----------------------------------------------------------------------

static void grow_stack(Machine &m, uint32_t bytes) {
  // The sum is kept in 32 bits so that it cannot wrap before the test: SP 0xFFF0 plus 0x20 is
  // 0x10010, not 0x0010. Once it is below heap_bottom, which is at most 0x10000, it fits the
  // 16-bit pointer.
  uint32_t top = m.pointer[BASE_SP] + bytes;
  if (top >= m.heap_bottom) run_error(m, STATUS_STACK, "stack overflow");
  m.pointer[BASE_SP] = (uint16_t)top;
  if (top > m.peak_sp) m.peak_sp = top;
}

// Arguments are written above SP before the call moves it, so grow_stack has not yet checked that
// room. end is the offset from SP just past the argument.
static void check_argument_room(Machine &m, uint32_t end) {
  if (m.pointer[BASE_SP] + end > m.heap_bottom) run_error(m, STATUS_STACK, "stack overflow");
}

// Turns a 16-bit code address that is known only at run time into an instruction index. A negative
// entry in code_at marks an address where no instruction starts.
static int32_t code_index(Machine &m, uint16_t address, const char *what) {
  int32_t target = m.program->code_at[address];
  if (target < 0) run_error(m, STATUS_RUNTIME, "%s $%04x, which holds no instruction", what, address);
  return target;
}

static void call(Machine &m, const Instruction &in, uint16_t argument_bytes) {
  // A target of 0 or more is already an instruction index; otherwise operand a supplies the
  // function's address. This comes before the frame is pushed, so a bad address is reported at the
  // calling line.
  int32_t target = in.target >= 0 ? in.target : code_index(m, read_word(m, in.a), "call of");
  if (m.frames.size() >= MAX_CALL_DEPTH)
    run_error(m, STATUS_STACK, "call stack overflow: %u calls deep", MAX_CALL_DEPTH);
  Frame f;
  f.return_pc = m.pc + 1;
  // Kept beside return_pc because return_from needs the call instruction to find where the result
  // goes, and reporting_pc needs it for error messages.
  f.call_pc = m.pc;
  f.sp = m.pointer[BASE_SP];
  f.fp = m.pointer[BASE_FP];
  f.ap = m.pointer[BASE_AP];
  // Only ENTER raises this, so a function without ENTER restores no registers on return.
  f.saved_registers = 0;
  for (int i = 0; i < 8; i++) f.temporaries[i] = load_word(m, TMP0_ADDRESS + 2 * i);
  m.frames.push_back(f);
  // Must come before SP moves, because the arguments already lie at the old SP. With SP 0x2000 and
  // 4 argument bytes, ap becomes 0x2000 and SP 0x2004; an ENTER with a frame of 10 then sets fp to
  // 0x2004 and SP to 0x200E.
  m.pointer[BASE_AP] = m.pointer[BASE_SP];
  grow_stack(m, argument_bytes);
  m.calls++;
  // Set last, so a stack overflow in grow_stack is still reported at the calling instruction.
  m.pc = target;
}

// Completes the frame that call pushed. The registers are saved before the function body can
// change them, and fp takes the SP that already lies above the arguments.
static void enter(Machine &m, uint32_t registers, uint32_t frame_size) {
  Frame &f = m.frames.back();
  f.saved_registers = (uint8_t)registers;
  for (uint32_t i = 0; i < registers; i++) f.registers[i] = load_long(m, REG0_ADDRESS + REG_SIZE * i);
  m.pointer[BASE_FP] = m.pointer[BASE_SP];
  grow_stack(m, frame_size);
}

// The value arrives already computed: the run loop reads the return operand before calling this,
// while fp, ap, the registers and the temporaries are still the callee's.
static void return_from(Machine &m, uint32_t value) {
  m.return_value = value;
  // Copied, not referenced, because pop_back ends the life of the stored frame.
  Frame f = m.frames.back();
  m.frames.pop_back();
  for (int i = 0; i < f.saved_registers; i++) store_long(m, REG0_ADDRESS + REG_SIZE * i, f.registers[i]);
  for (int i = 0; i < 8; i++) store_word(m, TMP0_ADDRESS + 2 * i, f.temporaries[i]);
  m.pointer[BASE_SP] = f.sp;
  m.pointer[BASE_FP] = f.fp;
  m.pointer[BASE_AP] = f.ap;
  // Only the frame made by start_machine has a negative return_pc, so returning from it ends the
  // program. The status keeps the low 8 bits: returning 256 gives 0 and returning -1 gives 255.
  if (f.return_pc < 0) {
    m.finished = true;
    m.status = (int)(value & 0xFF);
    return;
  }
  m.pc = f.return_pc;
  const Instruction &caller = m.program->code[f.call_pc];
  // Stored after the restore, for two reasons: the destination is resolved with the caller's
  // pointers, and a result meant for tmp0 to tmp7 would otherwise be overwritten by the saved
  // values. CALLV drops the value.
  if (caller.op == OP_CALLW) write_word(m, caller.c, value);
}

// ---- the run --------------------------------------------------------------------------------

void start_machine(Machine &m, const Program &program, const std::vector<std::string> &args) {
  // Only the address is kept, so the Program must outlive the run. The trace, step_limit and
  // capture settings are not touched here; the caller sets them.
  m.program = &program;
  memcpy(m.memory, program.image.data(), sizeof m.memory);
  m.frames.clear();
  m.heap.clear();
  m.heap_bottom = 0x10000;
  m.random_state = 1;
  m.finished = false;
  m.status = 0;
  m.steps = m.calls = 0;
  m.return_value = 0;
  m.input_position = 0;
  m.pc = program.entry;
  // main(argc, argv): the strings and the argv array sit at the bottom of the stack.
  uint32_t at = program.data_end;
  std::vector<uint16_t> pointers;
  for (const std::string &arg : args) {
    // Checks before writing that this string and its NUL, the pointer array with its closing null,
    // and 4 bytes for argc and argv still fit. A single argument "a" needs 2 + 4 + 4 = 10 bytes.
    if (at + arg.size() + 1 + 2 * (args.size() + 1) + 4 > 0x10000)
      fail(STATUS_STACK, "%s: no room for the stack", program.files[0].c_str());
    pointers.push_back((uint16_t)at);
    for (char c : arg) store_byte(m, at++, (uint8_t)c);
    store_byte(m, at++, 0);
  }
  // Repeats the test for an empty argument list, where the loop above checks nothing.
  if (at + 2 * (args.size() + 1) + 4 > 0x10000)
    fail(STATUS_STACK, "%s: no room for the stack", program.files[0].c_str());
  uint32_t argv = at;
  // C requires argv[argc] to be a null pointer.
  pointers.push_back(0);
  for (uint16_t p : pointers) store_word(m, at, p), at += 2;
  // Peak stack use is measured from here, so the argument strings and the argv array are not
  // counted in it.
  m.stack_bottom = at;
  m.pointer[BASE_NONE] = 0;
  m.pointer[BASE_SP] = m.pointer[BASE_FP] = m.pointer[BASE_AP] = (uint16_t)at;
  m.peak_sp = at;
  // argc and argv are placed at ap, just where a called function finds its first two arguments.
  store_word(m, at, (uint32_t)args.size());
  store_word(m, at + 2, argv);
  Frame first{};
  // Marks the bottom frame; return_from ends the run when it pops it.
  first.return_pc = -1;
  first.call_pc = -1;
  first.sp = first.fp = first.ap = (uint16_t)at;
  m.frames.push_back(first);
  // Does for main what call does for other functions: moves SP past its 4 argument bytes. It needs
  // heap_bottom, peak_sp, program and pc to be set by now.
  grow_stack(m, 4);
}

// Goes through write_stream, so a capturing run collects the trace together with the program's
// error output.
static void trace_instruction(Machine &m) {
  std::string line = instruction_place(*m.program, m.pc) + ": " + m.program->code_text[m.pc] + "\n";
  write_stream(m, 2, line.data(), line.size());
}

static uint16_t divide(Machine &m, Opcode op, uint16_t a, uint16_t b) {
  if (b == 0) run_error(m, STATUS_RUNTIME, "division by zero");
  // Widened to 32 bits so that -32768 / -1 gives 32768, which is cut to 0x8000, instead of
  // overflowing. Signed results truncate toward zero: 0xFFF9 / 2 is -3 with remainder -1, while
  // the unsigned form gives 32764.
  int32_t sa = (int16_t)a, sb = (int16_t)b;
  switch (op) {
  case OP_DIVI: return (uint16_t)(sa / sb);
  case OP_MODI: return (uint16_t)(sa % sb);
  case OP_DIVU: return a / b;
  default: return a % b;
  }
}

static uint32_t float_arithmetic(Machine &m, Opcode op, float a, float b) {
  switch (op) {
  case OP_ADDF: return float_bits(a + b);
  case OP_SUBF: return float_bits(a - b);
  case OP_MULF: return float_bits(a * b);
  default:
    // Equal to zero also for -0.0f; a NaN divisor passes and gives NaN.
    if (b == 0) run_error(m, STATUS_RUNTIME, "division by zero");
    return float_bits(a / b);
  }
}

// With a NaN on either side only OP_NEF is true.
static bool float_compare(Opcode op, float a, float b) {
  switch (op) {
  case OP_EQF: return a == b;
  case OP_NEF: return a != b;
  case OP_GEF: return a >= b;
  case OP_GTF: return a > b;
  case OP_LEF: return a <= b;
  default: return a < b;
  }
}

// Counts of 16 or more give 0 explicitly, since C leaves shifts by the operand's full width or
// more undefined. A negative count reads as a large unsigned one and gives 0 as well.
static inline uint16_t shift_left(uint16_t a, uint16_t n) { return n >= 16 ? 0 : (uint16_t)(a << n); }
// A logical shift that brings in zeros: 0x8000 shifted right by 15 is 1, not -1.
static inline uint16_t shift_right(uint16_t a, uint16_t n) { return n >= 16 ? 0 : (uint16_t)(a >> n); }

// Taken branches continue at the label; a label that names no instruction is a fault.
#define BRANCH_IF(condition, label_operand)                                                   \
  if (condition) {                                                                           \
    m.pc = in.target >= 0 ? in.target : code_index(m, (uint16_t)(label_operand).value, "jump to"); \
    continue;                                                                                \
  }                                                                                          \
  break

// The run ends: the local step count goes back into the Machine for --stats.
static int finish(Machine &m, uint64_t steps) {
  m.steps = steps;
  return m.status;
}

// The loop keeps the step count and the options in locals: stores into the 64 KB may alias
// any field of the Machine, so fields would be reloaded after every instruction.
int run_machine(Machine &m) {
  const Instruction *code = m.program->code.data();
  const uint64_t limit = m.step_limit;
  const bool trace = m.trace;
  uint64_t steps = m.steps;
  try {
    for (;;) {
      // Tested before the instruction is fetched, so a limit of N lets exactly N instructions run
      // and a limit of 0 none.
      if (steps >= limit)
        run_error(m, STATUS_STEPS, "step limit of %llu instructions reached", (unsigned long long)limit);
      const Instruction &in = code[m.pc];
      // Counted and traced before it executes, so an instruction that fails is included in the
      // count and is the last one in the trace.
      steps++;
      if (trace) trace_instruction(m);
      switch (in.op) {
      // One body serves all four, because the operand's indirect flag already tells a constant or
      // address from a stored word.
      case OP_CNST: case OP_ADDR: case OP_INDIRS: case OP_MOVW:
        write_word(m, in.b, read_word(m, in.a)); break;
      // The INDIR forms from here on read a pointer from operand a and then load what it points
      // to.
      case OP_INDIRB: write_byte(m, in.b, load_byte(m, read_word(m, in.a))); break;
      case OP_INDIRW: write_word(m, in.b, load_word(m, read_word(m, in.a))); break;
      case OP_INDIRF: write_long(m, in.b, load_long(m, read_word(m, in.a))); break;
      // In the ASGN forms operand b is read to get the destination address, unlike MOVW, where b
      // is the destination itself.
      case OP_ASGNB: store_byte(m, read_word(m, in.b), read_byte(m, in.a)); break;
      case OP_ASGNW: store_word(m, read_word(m, in.b), read_word(m, in.a)); break;
      case OP_ASGNF: store_long(m, read_word(m, in.b), read_long(m, in.a)); break;
      case OP_ASGNS: copy_block(m, read_word(m, in.b), read_word(m, in.a), (uint32_t)in.c.value); break;
      // Sign-extends through int8_t: 0x80 becomes 0xFF80. CZBW below leaves it 0x0080.
      case OP_CSBW: write_word(m, in.b, (uint16_t)(int8_t)read_byte(m, in.a)); break;
      case OP_CZBW: write_word(m, in.b, read_byte(m, in.a)); break;
      case OP_CWB: write_byte(m, in.b, read_word(m, in.a)); break;
      // The int16_t cast makes 0xFFFF convert to -1.0f instead of 65535.0f.
      case OP_CID: write_long(m, in.b, float_bits((float)(int16_t)read_word(m, in.a))); break;
      case OP_CFI: write_word(m, in.b, float_to_word(as_float(read_long(m, in.a)))); break;
      case OP_CFF: write_long(m, in.b, read_long(m, in.a)); break;
      // Flips only the sign bit, so 0.0f becomes -0.0f.
      case OP_NEGF: write_long(m, in.b, read_long(m, in.a) ^ 0x80000000u); break;
      case OP_NEGI: write_word(m, in.b, (uint16_t)-read_word(m, in.a)); break;
      case OP_COMW: write_word(m, in.b, (uint16_t)~read_word(m, in.a)); break;
      case OP_LSH1W: write_word(m, in.b, (uint16_t)(read_word(m, in.a) << 1)); break;
      case OP_INCW: { uint32_t a = address_of(m, in.a); store_word(m, a, load_word(m, a) + 1); break; }
      case OP_DECW: { uint32_t a = address_of(m, in.a); store_word(m, a, load_word(m, a) - 1); break; }
      case OP_ADDW: write_word(m, in.c, read_word(m, in.a) + read_word(m, in.b)); break;
      case OP_SUBW: write_word(m, in.c, read_word(m, in.a) - read_word(m, in.b)); break;
      case OP_MULI: case OP_MULU: write_word(m, in.c, read_word(m, in.a) * read_word(m, in.b)); break;
      case OP_DIVI: case OP_DIVU: case OP_MODI: case OP_MODU:
        write_word(m, in.c, divide(m, in.op, read_word(m, in.a), read_word(m, in.b))); break;
      case OP_ANDW: write_word(m, in.c, read_word(m, in.a) & read_word(m, in.b)); break;
      case OP_ORW: write_word(m, in.c, read_word(m, in.a) | read_word(m, in.b)); break;
      case OP_XORW: write_word(m, in.c, read_word(m, in.a) ^ read_word(m, in.b)); break;
      case OP_LSHW: write_word(m, in.c, shift_left(read_word(m, in.a), read_word(m, in.b))); break;
      case OP_RSHW: write_word(m, in.c, shift_right(read_word(m, in.a), read_word(m, in.b))); break;
      case OP_ADDF: case OP_SUBF: case OP_MULF: case OP_DIVF:
        write_long(m, in.c, float_arithmetic(m, in.op, as_float(read_long(m, in.a)),
                                             as_float(read_long(m, in.b))));
        break;
      // BRANCH_IF closes its own case: a taken branch continues past the m.pc++ below the switch,
      // and one not taken breaks to it.
      case OP_EQW: BRANCH_IF(read_word(m, in.a) == read_word(m, in.b), in.c);
      case OP_NEW: BRANCH_IF(read_word(m, in.a) != read_word(m, in.b), in.c);
      case OP_EQ0W: BRANCH_IF(read_word(m, in.a) == 0, in.b);
      case OP_NE0W: BRANCH_IF(read_word(m, in.a) != 0, in.b);
      case OP_GEI: BRANCH_IF((int16_t)read_word(m, in.a) >= (int16_t)read_word(m, in.b), in.c);
      case OP_GTI: BRANCH_IF((int16_t)read_word(m, in.a) > (int16_t)read_word(m, in.b), in.c);
      case OP_LEI: BRANCH_IF((int16_t)read_word(m, in.a) <= (int16_t)read_word(m, in.b), in.c);
      case OP_LTI: BRANCH_IF((int16_t)read_word(m, in.a) < (int16_t)read_word(m, in.b), in.c);
      case OP_GEU: BRANCH_IF(read_word(m, in.a) >= read_word(m, in.b), in.c);
      case OP_GTU: BRANCH_IF(read_word(m, in.a) > read_word(m, in.b), in.c);
      case OP_LEU: BRANCH_IF(read_word(m, in.a) <= read_word(m, in.b), in.c);
      case OP_LTU: BRANCH_IF(read_word(m, in.a) < read_word(m, in.b), in.c);
      case OP_EQF: case OP_NEF: case OP_GEF: case OP_GTF: case OP_LEF: case OP_LTF:
        BRANCH_IF(float_compare(in.op, as_float(read_long(m, in.a)), as_float(read_long(m, in.b))), in.c);
      case OP_JUMP:
        // Operand a is read as a value, so a jump may go through an address held in memory as well
        // as to a fixed label.
        m.pc = in.target >= 0 ? in.target : code_index(m, read_word(m, in.a), "jump to");
        continue;
      case OP_ARGW:
        check_argument_room(m, (uint32_t)in.b.value + 2);
        store_word(m, address_of(m, in.b), read_word(m, in.a));
        break;
      case OP_ARGS:
        check_argument_room(m, (uint32_t)(in.b.value + in.c.value));
        copy_block(m, address_of(m, in.b), read_word(m, in.a), (uint32_t)in.c.value);
        break;
      // call has already set m.pc, so the increment below must be skipped. The returns do the
      // same.
      case OP_CALLW: case OP_CALLV: call(m, in, (uint16_t)in.b.value); continue;
      case OP_ENTER: enter(m, (uint32_t)in.a.value, (uint32_t)in.b.value); break;
      case OP_RET: case OP_LEAVE:
        // Leaves 0 as the result, which is what a CALLW of such a function stores.
        return_from(m, 0);
        if (m.finished) return finish(m, steps);
        continue;
      case OP_RETW: case OP_LEAVEW:
        return_from(m, read_word(m, in.a));
        if (m.finished) return finish(m, steps);
        continue;
      case OP_RETF: case OP_LEAVEF:
        return_from(m, read_long(m, in.a));
        if (m.finished) return finish(m, steps);
        continue;
      case OP_NATIVE: {
        // The routine runs inside the frame its caller pushed, so ap points at its arguments.
        uint32_t value = call_routine(m, in.a.value);
        // exit and abort end the run here, with their status already in the Machine and the
        // remaining frames left as they are.
        if (m.finished) return finish(m, steps);
        // An ordinary routine returns as a program function does, which restores the caller's
        // state and stores the result for CALLW.
        return_from(m, value);
        if (m.finished) return finish(m, steps);
        continue;
      }
      case OP_FALLOFF: run_error(m, STATUS_RUNTIME, "ran past the last instruction of the code");
      default: run_error(m, STATUS_RUNTIME, "instruction %s cannot run", macro_info(in.op).name);
      }
      m.pc++;
    }
  } catch (...) {
    m.steps = steps;  // a stopped run's count still goes into --stats
    throw;
  }
}
