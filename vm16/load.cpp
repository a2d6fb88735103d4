// Loader: turns the files' macro lines into a Program, as an assembler would lay them out.
// Owns the state of one load (names, lines waiting for their operands, the address counter).
// Needs the macro table and find_routine; provides load_program.
//
// Two passes: the first reads every line, places data bytes and gives each label, datum and
// instruction its address; the second, when every name is known, decodes the operands of
// the instructions and of symbolic DW lines. A name no file defines is taken from the
// run-time library, which gets one address per routine used, after the files.
#include "vm16.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Where a name was defined, for its address and for the message about a second definition.
struct NameDef {
  uint32_t address;  // what the label names
  int file;          // -1 for a run-time routine
  uint32_t line;
};

// An instruction line of the first pass, decoded in the second.
struct PendingInstruction {
  Opcode op;
  std::string letters;                // the operand letters after "_"
  std::vector<std::string> operands;  // operand texts, trimmed
  uint16_t file;
  uint32_t line;
  uint32_t address;
  std::string text;                   // the line, for --trace
};

// A DW line whose operand names a symbol; its word is written in the second pass.
struct PendingWord {
  uint32_t address;
  std::string text;
  uint16_t file;
  uint32_t line;
};

}  // namespace

// the program being built; valid during load_program
static Program *program;
// every label of every file
static std::unordered_map<std::string, NameDef> names;
// instruction lines waiting for the second pass, in address order
static std::vector<PendingInstruction> pending;
// DW lines with symbolic operands, waiting for the second pass
static std::vector<PendingWord> pending_words;
// next free address
static uint32_t counter;
// run-time routines given an address: routine index and address
static std::vector<std::pair<int, uint32_t>> natives;
// where the line being read comes from (for messages)
static int current_file;
static uint32_t current_line;

[[noreturn]] static void load_error(const char *format, const std::string &detail) {
  fail(STATUS_LOAD, "%s:%u: %s", program->files[current_file].c_str(), current_line,
       (std::string(format) + detail).c_str());
}

static std::string trim(const std::string &s) {
  size_t begin = s.find_first_not_of(" \t"), end = s.find_last_not_of(" \t");
  return begin == std::string::npos ? "" : s.substr(begin, end - begin + 1);
}

static bool is_name_start(char c) { return isalpha((unsigned char)c) || c == '_'; }
static bool is_name_char(char c) { return isalnum((unsigned char)c) || c == '_'; }

static bool is_name(const std::string &s) {
  if (s.empty() || !is_name_start(s[0])) return false;
  for (char c : s)
    if (!is_name_char(c)) return false;
  return true;
}

// The named cells tmp0-tmp7, reg0-reg7 and op1: their address, or -1.
static int32_t cell_address(const std::string &name) {
  if (name.size() == 4 && name[3] >= '0' && name[3] <= '7') {
    if (name.compare(0, 3, "tmp") == 0) return TMP0_ADDRESS + 2 * (name[3] - '0');
    if (name.compare(0, 3, "reg") == 0) return REG0_ADDRESS + REG_SIZE * (name[3] - '0');
  }
  if (name == "op1") return OP1_ADDRESS;
  return -1;
}

static void place_bytes(const uint8_t *bytes, size_t count) {
  if (counter + count > 0x10000) load_error("the program does not fit in 64 KB", "");
  memcpy(&program->image[counter], bytes, count);
  counter += (uint32_t)count;
}

// ---- numbers and operand expressions ----------------------------------------------------

// number = ["-"] ("$" hex | "0x" hex | decimal); advances p past it.
static bool parse_number(const char *&p, int64_t &value) {
  const char *s = p;
  bool negative = *s == '-';
  if (negative) s++;
  int base = 10;
  if (*s == '$') base = 16, s++;
  else if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) base = 16, s += 2;
  const char *digits = s;
  uint64_t v = 0;
  while (isxdigit((unsigned char)*s) && (base == 16 || isdigit((unsigned char)*s))) {
    v = v * base + (isdigit((unsigned char)*s) ? *s - '0' : tolower(*s) - 'a' + 10);
    if (v > 0xFFFFFFFFull) return false;
    s++;
  }
  if (s == digits) return false;
  value = negative ? -(int64_t)v : (int64_t)v;
  p = s;
  return true;
}

static uint32_t resolve_name(const std::string &name) {
  int32_t cell = cell_address(name);
  if (cell >= 0) return (uint32_t)cell;
  auto found = names.find(name);
  if (found != names.end()) return found->second.address;
  int routine = find_routine(name);
  if (routine < 0) load_error("undefined name ", name);
  if (counter >= 0x10000) load_error("the program does not fit in 64 KB", "");
  natives.push_back({routine, counter});
  names[name] = NameDef{counter, -1, 0};
  return counter++;
}

// expression = (number | name) (("+" | "-") number)*; names only where symbols is set.
static int64_t parse_expression(const std::string &text, bool symbols) {
  std::string t = trim(text);
  const char *p = t.c_str();
  int64_t value = 0;
  if (is_name_start(*p) && symbols) {
    const char *start = p;
    while (is_name_char(*p)) p++;
    value = resolve_name(std::string(start, p));
  } else if (!parse_number(p, value)) {
    load_error("bad operand ", "'" + t + "'");
  }
  while (*p == '+' || *p == '-') {
    bool minus = *p++ == '-';
    int64_t term;
    if (!parse_number(p, term)) load_error("bad operand ", "'" + t + "'");
    value += minus ? -term : term;
  }
  if (*p) load_error("bad operand ", "'" + t + "'");
  return value;
}

// A float constant of an F operand: a decimal fraction, or any integer expression.
static uint32_t parse_float_constant(const std::string &text) {
  std::string t = trim(text);
  float f;
  if (t.find_first_of(".eEin") != std::string::npos && t.find('$') == std::string::npos &&
      t.compare(0, 2, "0x") != 0) {
    char *end;
    double d = strtod(t.c_str(), &end);
    if (t.empty() || *end) load_error("bad operand ", "'" + t + "'");
    f = (float)d;
  } else {
    f = (float)(int16_t)parse_expression(t, false);
  }
  uint32_t bits;
  memcpy(&bits, &f, 4);
  return bits;
}

// slot = "(fp)," | "(ap)," | "(sp)," then a number expression; the base is returned in base.
static int32_t parse_slot(const std::string &text, char &base) {
  std::string t = trim(text);
  if (t.size() < 6 || t[0] != '(' || t[3] != ')' || t[4] != ',' || t[2] != 'p' ||
      !strchr("fas", t[1]))
    load_error("bad operand ", "'" + t + "'");
  base = t[1];
  return (int32_t)parse_expression(t.substr(5), false);
}

// ---- operands of instructions -----------------------------------------------------------

static Operand decode_source(char letter, const std::string &text, char role) {
  char base;
  switch (letter) {
  case 'C':
    if (role == 'f') return {K_VALUE, 0, 0, (int32_t)parse_float_constant(text)};
    return {K_VALUE, 0, 0, (int32_t)(parse_expression(text, true) & (role == 'b' ? 0xFF : 0xFFFF))};
  case 'A': {
    int32_t offset = parse_slot(text, base);
    if (base == 's') load_error("bad operand ", "'" + trim(text) + "'");
    return {base == 'f' ? K_FP_ADDRESS : K_AP_ADDRESS, 0, 0, offset};
  }
  case 'D':
  case 'Z':  // a named cell, a global, or a constant address loaded in place
    return {K_CELL, 0, 0, (int32_t)(parse_expression(text, true) & 0xFFFF)};
  case 'I': {
    int32_t offset = parse_slot(text, base);
    if (base == 's') load_error("bad operand ", "'" + trim(text) + "'");
    return {base == 'f' ? K_FP_SLOT : K_AP_SLOT, 0, 0, offset};
  }
  }
  load_error("bad operand letter ", std::string(1, letter));
}

static Operand decode_result(char letter, const std::string &text) {
  if (letter != 'D' && letter != 'Z' && letter != 'I')
    load_error("a result must be a cell or a slot, not letter ", std::string(1, letter));
  return decode_source(letter, text, 'w');
}

static Operand decode_operand(char role, char letter, const std::string &text) {
  switch (role) {
  case 'w': case 'b': case 'f':
    return decode_source(letter, text, role);
  case 'W': case 'B': case 'F':
    return decode_result(letter, text);
  case 'c':
    if (letter != 'D' && letter != 'Z') load_error("bad operand letter ", std::string(1, letter));
    return decode_source(letter, text, 'w');
  case 'n': {
    int64_t v = parse_expression(text, false);
    if (v < 0 || v > 0xFFFF) load_error("bad operand ", "'" + trim(text) + "'");
    return {K_VALUE, 0, 0, (int32_t)v};
  }
  case 'p': {
    char base;
    int32_t offset = parse_slot(text, base);
    if (base != 's') load_error("bad operand ", "'" + trim(text) + "'");
    return {K_SP_SLOT, 0, 0, offset};
  }
  case 'l':
    return {K_VALUE, 0, 0, (int32_t)(parse_expression(text, true) & 0xFFFF)};
  }
  load_error("bad operand ", text);
}

static int32_t instruction_at(int32_t address) { return program->code_at[address & 0xFFFF]; }

// The instruction a direct jump or call goes to; -1 when computed (or no code is there,
// which the machine reports when the jump is taken).
static int32_t direct_target(const Instruction &in) {
  switch (in.op) {
  case OP_JUMP: case OP_CALLW: case OP_CALLV:
    return in.a.kind == K_VALUE ? instruction_at(in.a.value) : -1;
  case OP_EQ0W: case OP_NE0W:
    return instruction_at(in.b.value);
  default:
    break;
  }
  const char *roles = macro_info(in.op).roles;
  return strlen(roles) == 3 && roles[2] == 'l' ? instruction_at(in.c.value) : -1;
}

// The base pointer and indirection the machine reads an operand of each kind with.
static Operand with_base(Operand o) {
  static const uint8_t bases[] = {BASE_NONE, BASE_NONE, BASE_FP, BASE_AP, BASE_NONE, BASE_FP, BASE_AP, BASE_SP};
  o.base = bases[o.kind];
  o.indirect = o.kind >= K_CELL;
  return o;
}

static Instruction decode_instruction(const PendingInstruction &p) {
  current_file = p.file;
  current_line = p.line;
  Instruction in{p.op, p.file, p.line, {}, {}, {}, -1};
  Operand *slots[3] = {&in.a, &in.b, &in.c};
  const char *roles = macro_info(p.op).roles;
  size_t letter = 0;
  for (size_t i = 0; roles[i]; i++) {
    bool lettered = strchr("wbfWBFc", roles[i]) != nullptr;
    *slots[i] = with_base(decode_operand(roles[i], lettered ? p.letters[letter] : 0, p.operands[i]));
    if (lettered) letter++;
  }
  if (p.op == OP_ENTER && in.a.value > 8) load_error("ENTER saves at most 8 registers", "");
  return in;
}

// ---- the first pass: lines ----------------------------------------------------------------

static void define_label(const std::string &name) {
  if (!is_name(name)) load_error("not a macro line or a label (asm text is not supported): ", name);
  if (cell_address(name) >= 0) load_error("a label cannot be named after the cell ", name);
  auto found = names.find(name);
  if (found != names.end())
    load_error(name.c_str(), " defined twice: here and at " + program->files[found->second.file] +
                                 ":" + std::to_string(found->second.line));
  names[name] = NameDef{counter, current_file, current_line};
}

// Splits "a,(fp),6,b)" at the top-level commas up to the closing parenthesis.
static std::vector<std::string> split_operands(const std::string &text, size_t open) {
  std::vector<std::string> operands;
  size_t i = open + 1;
  if (text.size() > i && text[i] == ')' && i + 1 == text.size()) return operands;
  for (;;) {
    size_t start = i;
    while (i < text.size() && (text[i] == ' ')) i++;
    if (i < text.size() && text[i] == '(') {  // "(fp),6": the comma belongs to the operand
      size_t close = text.find(')', i);
      if (close == std::string::npos) load_error("missing ')'", "");
      i = close + 1;
      if (i < text.size() && text[i] == ',') i++;
    }
    while (i < text.size() && text[i] != ',' && text[i] != ')') i++;
    if (i >= text.size()) load_error("missing ')'", "");
    operands.push_back(trim(text.substr(start, i - start)));
    if (text[i] == ')') break;
    i++;
  }
  if (i + 1 != text.size()) load_error("text after ')'", "");
  return operands;
}

static void read_byte_list(const std::string &list) {
  std::vector<uint8_t> bytes;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    int64_t v = parse_expression(list.substr(start, comma - start), false);
    if (v < 0 || v > 255) load_error("bad byte ", trim(list.substr(start, comma - start)));
    bytes.push_back((uint8_t)v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  place_bytes(bytes.data(), bytes.size());
}

static void read_string(const std::string &quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
    load_error("bad STRING operand ", quoted);
  std::string bytes;
  for (size_t i = 1; i + 1 < quoted.size(); i++) {
    char c = quoted[i];
    if (c == '\\') {
      c = quoted[++i];
      if ((c != '\\' && c != '"') || i + 1 >= quoted.size()) load_error("bad STRING operand ", quoted);
    } else if (c == '"') {
      load_error("bad STRING operand ", quoted);
    }
    bytes += c;
  }
  place_bytes((const uint8_t *)bytes.data(), bytes.size());
}

static void read_data(Opcode op, const std::string &operand) {
  if (op == OP_BYTE) return read_byte_list(operand);
  if (op == OP_STRING) return read_string(trim(operand));
  std::string t = trim(operand);
  if (op == OP_DW && is_name_start(t.c_str()[0])) {
    pending_words.push_back({counter, t, (uint16_t)current_file, current_line});
    uint8_t zero[2] = {0, 0};
    return place_bytes(zero, 2);
  }
  if (op == OP_DF) {
    uint32_t bits = parse_float_constant(t);
    uint8_t b[4] = {(uint8_t)bits, (uint8_t)(bits >> 8), (uint8_t)(bits >> 16), (uint8_t)(bits >> 24)};
    return place_bytes(b, 4);
  }
  int64_t v = parse_expression(t, false);
  if (op == OP_ZERO) {
    if (v < 0 || v > 0x10000) load_error("bad operand ", "'" + t + "'");
    if (counter + v > 0x10000) load_error("the program does not fit in 64 KB", "");
    counter += (uint32_t)v;  // the image is zero already
    return;
  }
  uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
  place_bytes(b, op == OP_DB ? 1 : 2);
}

static void read_instruction(Opcode op, const std::string &letters, const std::string &text,
                             size_t open) {
  const char *roles = macro_info(op).roles;
  if ((int)letters.size() != letter_count(roles))
    load_error("wrong number of operand letters for ", macro_info(op).name);
  std::vector<std::string> operands;
  if (open != std::string::npos) operands = split_operands(text, open);
  if (operands.size() != strlen(roles))
    load_error("wrong number of operands for ", macro_info(op).name);
  if (counter >= 0x10000) load_error("the program does not fit in 64 KB", "");
  pending.push_back({op, letters, operands, (uint16_t)current_file, current_line, counter, trim(text)});
  counter++;
}

// macro line = tab NAME ["_" LETTERS] ("(" operands ")" | " " data operand | nothing)
static void read_macro_line(const std::string &line) {
  size_t begin = line.find_first_not_of(" \t");
  size_t end = begin;
  while (end < line.size() && is_name_char(line[end])) end++;
  size_t underscore = line.find('_', begin);
  if (underscore > end) underscore = end;
  std::string name = line.substr(begin, underscore - begin);
  std::string letters = underscore < end ? line.substr(underscore + 1, end - underscore - 1) : "";
  bool call_shape = end > begin && (end == line.size() || line[end] == '(' ||
                                     ((name == "BYTE" || name == "STRING") && line[end] == ' '));
  if (!call_shape) load_error("not a macro line (asm text is not supported): ", trim(line));
  int op = find_macro(name.data(), name.size());
  if (op < 0) load_error("unknown macro ", line.substr(begin, end - begin));
  if (macro_info((Opcode)op).family == CODE) {
    size_t open = end < line.size() ? end : std::string::npos;
    return read_instruction((Opcode)op, letters, line, open);
  }
  if (!letters.empty()) load_error("unknown macro ", line.substr(begin, end - begin));
  if (op == OP_BYTE || op == OP_STRING) return read_data((Opcode)op, line.substr(end));
  if (end == line.size() || line.back() != ')') load_error("bad data line ", trim(line));
  read_data((Opcode)op, line.substr(end + 1, line.size() - end - 2));
}

static void read_line(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.pop_back();
  std::string t = trim(line);
  if (t.empty()) return;
  if (t.compare(0, 2, "/*") == 0 && t.size() >= 4 && t.compare(t.size() - 2, 2, "*/") == 0) return;
  if (line[0] == '\t' || line[0] == ' ') return read_macro_line(line);
  define_label(line);
}

static void read_file(const SourceFile &file) {
  current_line = 0;
  size_t start = 0;
  while (start < file.text.size()) {
    size_t newline = file.text.find('\n', start);
    if (newline == std::string::npos) newline = file.text.size();
    current_line++;
    std::string line = file.text.substr(start, newline - start);
    if (line.find('\0') != std::string::npos) load_error("a NUL byte in the line", "");
    read_line(line);
    start = newline + 1;
  }
}

// ---- the second pass ------------------------------------------------------------------------

static void resolve_words() {
  for (const PendingWord &w : pending_words) {
    current_file = w.file;
    current_line = w.line;
    uint32_t v = (uint32_t)parse_expression(w.text, true);
    program->image[w.address] = (uint8_t)v;
    program->image[(w.address + 1) & 0xFFFF] = (uint8_t)(v >> 8);
  }
}

static void add_instruction(const Instruction &in, const std::string &text, uint32_t address) {
  program->code_at[address] = (int32_t)program->code.size();
  program->code.push_back(in);
  program->code_text.push_back(text);
}

// Code followed by data (or by the end) gets a stop, so running on is an error, not a leap.
static void add_stop(const Instruction &after) {
  Instruction stop{OP_FALLOFF, after.file, after.line, {}, {}, {}, -1};
  program->code.push_back(stop);
  program->code_text.push_back("(end of code)");
}

static void decode_all() {
  std::vector<Instruction> decoded;
  for (const PendingInstruction &p : pending) decoded.push_back(decode_instruction(p));
  for (size_t i = 0; i < pending.size(); i++) {
    add_instruction(decoded[i], pending[i].text, pending[i].address);
    if (i + 1 == pending.size() || pending[i + 1].address != pending[i].address + 1)
      add_stop(decoded[i]);
  }
  for (auto &native : natives) {
    Instruction in{OP_NATIVE, 0, 0, with_base({K_VALUE, 0, 0, native.first}), {}, {}, -1};
    add_instruction(in, routine_name(native.first), native.second);
  }
  for (Instruction &in : program->code) in.target = in.op == OP_NATIVE ? -1 : direct_target(in);
}

static void find_entry(const std::vector<SourceFile> &files) {
  auto found = names.find("_main");
  if (found == names.end() || program->code_at[found->second.address] < 0)
    fail(STATUS_LOAD, "%s: no function _main", files[0].name.c_str());
  program->entry = program->code_at[found->second.address];
}

Program load_program(const std::vector<SourceFile> &files) {
  Program result;
  program = &result;
  names.clear();
  pending.clear();
  pending_words.clear();
  natives.clear();
  counter = PROGRAM_ADDRESS;
  result.image.assign(0x10000, 0);
  result.code_at.assign(0x10000, -1);
  for (const SourceFile &f : files) result.files.push_back(f.name);
  if (files.empty()) fail(STATUS_USAGE, "no file to run");
  for (size_t i = 0; i < files.size(); i++) {
    current_file = (int)i;
    read_file(files[i]);
  }
  resolve_words();
  decode_all();
  find_entry(files);
  result.data_end = counter;
  program = nullptr;
  return result;
}
