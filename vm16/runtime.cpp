// Run-time library: the routines a program calls that no file defines (printf, strlen,
// malloc, ...), run on the host over the machine's memory. Owns the heap's bookkeeping
// (kept in Machine::heap, outside the 64 KB). Needs the machine's memory and streams.
//
// A routine finds its arguments at ap upward, 2 bytes per int or pointer (char arguments
// arrive as int), 4 per float, as the compiler passes them; it returns a word.
#include "vm16.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <algorithm>

namespace {

// One entry of the table at the end. Its index there is the number an OP_NATIVE instruction
// carries in operand a.
struct Routine {
  const char *name;                // as the program names it: "_" and the C name
  uint32_t (*run)(Machine &m);     // reads the arguments at ap, returns the value
};

}  // namespace

// The index counts 2-byte words, not arguments, so a float would take up two of them.
static uint16_t argument(const Machine &m, int index) { return load_word(m, m.pointer[BASE_AP] + 2 * index); }

// A NUL-terminated string of the program; at most limit bytes, never more than 64 KB.
static std::string read_string(const Machine &m, uint32_t address, uint32_t limit = 0x10000) {
  std::string s;
  // Stopping at the limit lets callers read text that has no NUL inside it, as strncpy and "%.3s"
  // need.
  for (uint32_t i = 0; i < limit && i < 0x10000; i++) {
    char c = (char)load_byte(m, address + i);
    if (!c) break;
    s += c;
  }
  return s;
}

// Adds no NUL of its own; callers that store a C string append one to bytes.
static void write_bytes(Machine &m, uint32_t address, const std::string &bytes) {
  for (size_t i = 0; i < bytes.size(); i++) store_byte(m, address + (uint32_t)i, (uint8_t)bytes[i]);
}

// ---- formatted output -----------------------------------------------------------------------

// One conversion's flags, width and precision, as read from the format.
struct Conversion {
  std::string flags;  // any of "-+ #0"
  int width;          // -1 when none
  int precision;      // -1 when none
  bool half;          // "h" or "hh": short and char are one byte here
};

// A width or precision: digits, or '*' for the next int argument. False when absent.
static bool read_count(Machine &m, uint32_t &f, uint16_t &args, int &value) {
  // On success both references move on: f past the count, and args past the int that a '*' uses
  // up.
  if (load_byte(m, f) == '*') {
    f++;
    // Read as signed, because a negative '*' value has a meaning of its own that format_text
    // handles.
    value = (int16_t)load_word(m, args);
    args += 2;
    return true;
  }
  // f is left unmoved here, so the caller goes on with the same character.
  if (!isdigit(load_byte(m, f))) return false;
  value = 0;
  while (isdigit(load_byte(m, f))) value = std::min(value * 10 + (load_byte(m, f++) - '0'), 32767);
  return true;
}

// Rebuilds the conversion for the host's vsnprintf, for example "%-*.*d". The caller must pass the
// width, then the precision only when c.precision is 0 or more, then a value of the host type the
// letter expects.
static std::string host_format(const Conversion &c, char conversion, ...) {
  std::string format = "%" + c.flags + "*";
  if (c.precision >= 0) format += ".*";
  format += conversion;
  char buffer[256];
  std::string text;
  va_list args, copy;
  va_start(args, conversion);
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(copy, args);
  // the width and precision lead the value in the host's argument list
  int n = vsnprintf(buffer, sizeof buffer, format.c_str(), args);
  // n is the full length without the NUL. At 256 or more the buffer holds only part of it, so the
  // text is formatted again at its exact size, and the extra byte for the NUL is then dropped.
  if (n >= (int)sizeof buffer) {
    text.resize((size_t)n + 1);
    vsnprintf(&text[0], text.size(), format.c_str(), copy);
    text.resize((size_t)n);
  } else if (n > 0) {
    text.assign(buffer, (size_t)n);
  }
  va_end(copy);
  va_end(args);
  return text;
}

// Used for c, s and p, which do not go through the host's formatter. Of the flags only '-' counts
// here, and a width of -1 adds nothing.
static std::string pad(const Conversion &c, const std::string &text) {
  if ((int)text.size() >= c.width) return text;
  std::string fill((size_t)c.width - text.size(), ' ');
  return c.flags.find('-') != std::string::npos ? text + fill : fill + text;
}

// Takes one value from the program's arguments, advancing args by 2 bytes, or by 4 for a float, so
// that the next conversion finds its own.
static std::string convert_one(Machine &m, Conversion &c, char conversion, uint16_t &args) {
  int precision = c.precision;
  int width = c.width < 0 ? 0 : c.width;
  switch (conversion) {
  case 'd': case 'i': {
    int16_t v = (int16_t)load_word(m, args);
    args += 2;
    // With "h" only the low byte counts: 0x01FF prints as -1, and as 255 under 'u' below.
    int value = c.half ? (int)(int8_t)v : (int)v;
    return c.precision >= 0 ? host_format(c, 'd', width, precision, value)
                            : host_format(c, 'd', width, value);
  }
  case 'u': case 'x': case 'X': case 'o': {
    uint16_t v = load_word(m, args);
    args += 2;
    unsigned value = c.half ? (unsigned)(uint8_t)v : (unsigned)v;
    return c.precision >= 0 ? host_format(c, conversion, width, precision, value)
                            : host_format(c, conversion, width, value);
  }
  case 'c': {
    char ch = (char)load_word(m, args);
    args += 2;
    // Built with an explicit length, so "%c" of 0 still outputs one NUL byte.
    return pad(c, std::string(1, ch));
  }
  case 's': {
    uint16_t p = load_word(m, args);
    args += 2;
    // The precision limits the reading itself, so "%.3s" looks at no more than 3 bytes and needs
    // no NUL after them.
    std::string s = p ? read_string(m, p, c.precision >= 0 ? (uint32_t)c.precision : 0x10000) : "(null)";
    if (!p && c.precision >= 0) s = s.substr(0, (size_t)c.precision);
    return pad(c, s);
  }
  case 'p': {
    char text[8];
    snprintf(text, sizeof text, "0x%04x", load_word(m, args));
    args += 2;
    return pad(c, text);
  }
  case 'f': case 'e': case 'E': case 'g': case 'G': {
    // A float arrives as its own 4 bytes, not widened to double as in host C; the widening is done
    // below for the host's formatter.
    uint32_t bits = load_long(m, args);
    args += 4;
    float f;
    memcpy(&f, &bits, 4);
    return c.precision >= 0 ? host_format(c, conversion, width, precision, (double)f)
                            : host_format(c, conversion, width, (double)f);
  }
  }
  return "";
}

// Walks the format byte by byte. args is the address of the first variable argument: printf passes
// a place in its own argument area, vprintf the pointer it was given.
std::string format_text(Machine &m, uint16_t format, uint16_t args) {
  std::string out;
  uint32_t f = format;
  // Bounds the loop, so a format without a NUL cannot keep it going round the 64 KB forever.
  for (uint32_t count = 0; count < 0x10000; count++) {
    char ch = (char)load_byte(m, f++);
    if (!ch) break;
    if (ch != '%') {
      out += ch;
      continue;
    }
    // Remembers the place after '%' so that an unknown conversion can be written out as plain
    // text.
    uint32_t start = f;
    Conversion c{"", -1, -1, false};
    while (strchr("-+ #0", load_byte(m, f)) && load_byte(m, f)) c.flags += (char)load_byte(m, f++);
    if (read_count(m, f, args, c.width) && c.width < 0) {
      c.flags += '-';  // a negative '*' width means left alignment
      c.width = -c.width;
    }
    if (load_byte(m, f) == '.') {
      f++;
      // A '.' with no digits after it means precision 0, which differs from no precision at all
      // (-1).
      if (!read_count(m, f, args, c.precision)) c.precision = 0;
      if (c.precision < 0) c.precision = -1;  // a negative '*' precision counts as none
    }
    while (strchr("hlL", load_byte(m, f)) && load_byte(m, f)) c.half |= load_byte(m, f++) == 'h';
    // The length letters before this have been skipped, and only 'h' has an effect: "%ld" takes 2
    // bytes just as "%d" does.
    char conversion = (char)load_byte(m, f);
    if (conversion == '%') {
      out += '%';
      f++;
    } else if (conversion && strchr("diuxXocspfeEgG", conversion)) {
      f++;
      out += convert_one(m, c, conversion, args);
    } else {
      out += '%';  // not a conversion: written as it stands
      // For "%y" this writes '%' and goes on at 'y'. For a '%' at the very end it goes on at the
      // NUL, which then ends the loop.
      f = start;
    }
  }
  return out;
}

// ---- stdio ------------------------------------------------------------------------------------

static uint32_t put_text(Machine &m, const std::string &text) {
  write_stream(m, 1, text.data(), text.size());
  // The length is returned as a 16-bit word, so it wraps at 65536.
  return (uint32_t)text.size() & 0xFFFF;
}

// Writes text and its NUL to buffer, at most size bytes in all (size 0 writes nothing).
static uint32_t store_text(Machine &m, uint16_t buffer, const std::string &text, uint32_t size) {
  // Keeps one byte for the NUL: "hello" with size 3 stores "he" and a NUL. The return value is
  // still 5, the full length, so a program can tell that the text was cut.
  std::string kept = text.substr(0, size ? size - 1 : 0);
  if (size) write_bytes(m, buffer, kept + '\0');
  return (uint32_t)text.size() & 0xFFFF;
}

static uint32_t rt_printf(Machine &m) {
  // The variable arguments start after the 2-byte format pointer, at ap + 2; sprintf starts at ap
  // + 4 and snprintf at ap + 6 for the same reason.
  return put_text(m, format_text(m, argument(m, 0), (uint16_t)(m.pointer[BASE_AP] + 2)));
}
static uint32_t rt_vprintf(Machine &m) {
  // The second argument is itself the address of the variable arguments.
  return put_text(m, format_text(m, argument(m, 0), argument(m, 1)));
}
static uint32_t rt_sprintf(Machine &m) {
  // The text is fully formatted before any of it is stored, so the buffer may also be one of the
  // arguments. The size 0x10000 stands for no limit.
  return store_text(m, argument(m, 0), format_text(m, argument(m, 1), (uint16_t)(m.pointer[BASE_AP] + 4)), 0x10000);
}
static uint32_t rt_vsprintf(Machine &m) {
  return store_text(m, argument(m, 0), format_text(m, argument(m, 1), argument(m, 2)), 0x10000);
}
static uint32_t rt_snprintf(Machine &m) {
  return store_text(m, argument(m, 0), format_text(m, argument(m, 2), (uint16_t)(m.pointer[BASE_AP] + 6)),
                    argument(m, 1));
}
static uint32_t rt_vsnprintf(Machine &m) {
  return store_text(m, argument(m, 0), format_text(m, argument(m, 2), argument(m, 3)), argument(m, 1));
}

static uint32_t rt_putchar(Machine &m) {
  char c = (char)argument(m, 0);
  write_stream(m, 1, &c, 1);
  // Returned as an unsigned byte, so the character 0xFF comes back as 255 and not as -1.
  return (uint8_t)c;
}

static uint32_t rt_puts(Machine &m) {
  put_text(m, read_string(m, argument(m, 0)) + "\n");
  return 0;
}

static uint32_t rt_getchar(Machine &m) {
  if (m.capture) {
    // 0xFFFF is -1 as a 16-bit int, the EOF the program sees. Input bytes come back as 0 to 255,
    // so none of them can be mistaken for it.
    if (m.input_position >= m.captured_in.size()) return 0xFFFF;
    return (uint8_t)m.captured_in[m.input_position++];
  }
  // Shows pending output, such as a prompt, before waiting for input.
  fflush(stdout);
  int c = getchar();
  return c == EOF ? 0xFFFF : (uint32_t)c;
}

static uint32_t rt_write(Machine &m) {
  uint16_t fd = argument(m, 0), buffer = argument(m, 1), count = argument(m, 2);
  // Only standard output and standard error can be written; another descriptor gives -1.
  if (fd != 1 && fd != 2) return 0xFFFF;
  std::string bytes;
  for (uint32_t i = 0; i < count; i++) bytes += (char)load_byte(m, buffer + i);
  write_stream(m, fd, bytes.data(), bytes.size());
  return count;
}

// ---- strings and memory ---------------------------------------------------------------------

static uint32_t rt_strlen(Machine &m) { return (uint32_t)read_string(m, argument(m, 0)).size() & 0xFFFF; }

static uint32_t rt_strcpy(Machine &m) {
  // The source is read completely before the first byte is stored, so overlapping strings copy
  // correctly.
  write_bytes(m, argument(m, 0), read_string(m, argument(m, 1)) + '\0');
  return argument(m, 0);
}

static uint32_t rt_strncpy(Machine &m) {
  // Reads at most n bytes, so a source of n or more leaves no NUL: "abcd" with n 3 stores "abc",
  // while "a" stores 'a' and two NULs.
  std::string s = read_string(m, argument(m, 1), argument(m, 2));
  s.resize(argument(m, 2), '\0');  // the rest is filled with NULs
  write_bytes(m, argument(m, 0), s);
  return argument(m, 0);
}

static uint32_t rt_strcat(Machine &m) {
  uint16_t end = (uint16_t)(argument(m, 0) + read_string(m, argument(m, 0)).size());
  // The second string is read before the first one's NUL is overwritten, so appending a string to
  // itself ends: "ab" becomes "abab".
  write_bytes(m, end, read_string(m, argument(m, 1)) + '\0');
  return argument(m, 0);
}

// Bytes compare as 0 to 255, and the first difference is returned as a 16-bit int: 'a' against 'b'
// gives 0xFFFF, which is -1. With strings set, a NUL in both ends the comparison as equal; memcmp
// clears it to compare past NULs.
static uint32_t compare_bytes(const Machine &m, uint16_t a, uint16_t b, uint32_t n, bool strings) {
  for (uint32_t i = 0; i < n; i++) {
    int x = load_byte(m, a + i), y = load_byte(m, b + i);
    if (x != y) return (uint32_t)(x - y) & 0xFFFF;
    if (strings && !x) break;
  }
  return 0;
}

static uint32_t rt_strcmp(Machine &m) { return compare_bytes(m, argument(m, 0), argument(m, 1), 0x10000, true); }
static uint32_t rt_strncmp(Machine &m) {
  return compare_bytes(m, argument(m, 0), argument(m, 1), argument(m, 2), true);
}
static uint32_t rt_memcmp(Machine &m) {
  return compare_bytes(m, argument(m, 0), argument(m, 1), argument(m, 2), false);
}

static uint32_t rt_strchr(Machine &m) {
  uint16_t s = argument(m, 0);
  char c = (char)argument(m, 1);
  std::string text = read_string(m, s);
  // Searching for NUL must find the terminator, which is not part of text, so its position is
  // taken from the length.
  size_t at = c ? text.find(c) : text.size();
  return at == std::string::npos ? 0 : (uint32_t)(s + at) & 0xFFFF;
}

static uint32_t rt_strrchr(Machine &m) {
  uint16_t s = argument(m, 0);
  char c = (char)argument(m, 1);
  std::string text = read_string(m, s);
  // As in strchr, a search for NUL gives the terminator's address; otherwise the last match
  // counts.
  size_t at = c ? text.rfind(c) : text.size();
  return at == std::string::npos ? 0 : (uint32_t)(s + at) & 0xFFFF;
}

static uint32_t rt_memcpy(Machine &m) {
  uint16_t to = argument(m, 0), from = argument(m, 1), n = argument(m, 2);
  std::string bytes;
  for (uint32_t i = 0; i < n; i++) bytes += (char)load_byte(m, from + i);
  write_bytes(m, to, bytes);  // copied through a buffer, so overlapping blocks move too
  return to;
}

static uint32_t rt_memset(Machine &m) {
  uint16_t to = argument(m, 0), n = argument(m, 2);
  for (uint32_t i = 0; i < n; i++) store_byte(m, to + i, argument(m, 1));
  return to;
}

static uint32_t rt_memchr(Machine &m) {
  uint16_t s = argument(m, 0), n = argument(m, 2);
  for (uint32_t i = 0; i < n; i++)
    if (load_byte(m, s + i) == (uint8_t)argument(m, 1)) return (s + i) & 0xFFFF;
  return 0;
}

// ---- the heap ---------------------------------------------------------------------------------

// Blocks lie between heap_bottom and the top of memory, in address order; the heap grows
// down toward the stack and gives the bottom back when the lowest blocks are freed.
static uint16_t allocate(Machine &m, uint32_t size) {
  // A request for 0 bytes still gets a block of its own, so its address is distinct and can be
  // freed.
  if (size == 0) size = 1;
  // First fit, starting from the lowest address.
  for (size_t i = 0; i < m.heap.size(); i++) {
    HeapBlock &b = m.heap[i];
    if (b.used || b.size < size) continue;
    if (b.size > size)
      m.heap.insert(m.heap.begin() + (long)i + 1, HeapBlock{(uint16_t)(b.address + size), b.size - size, false});
    // Indexed again instead of using b, because the insert may have moved the vector's storage.
    // Taking 40 bytes from a free block of 100 at $ff00 leaves a free block of 60 at $ff28.
    m.heap[i].size = size;
    m.heap[i].used = true;
    return m.heap[i].address;
  }
  // The first test keeps the subtraction from wrapping below zero, and the second keeps the heap
  // from growing into the stack. Failure returns 0, as malloc does.
  if (size > m.heap_bottom || m.heap_bottom - size < (uint32_t)m.pointer[BASE_SP]) return 0;
  m.heap_bottom -= size;
  // The new block has the lowest address, so it goes to the front to keep the list in order. A
  // first request for 16 bytes moves heap_bottom from 0x10000 to 0xFFF0.
  m.heap.insert(m.heap.begin(), HeapBlock{(uint16_t)m.heap_bottom, size, true});
  return (uint16_t)m.heap_bottom;
}

// Only the exact start of a block in use matches. A pointer into the middle of a block, or one
// freed before, stops the run with an error at the calling line.
static size_t find_block(Machine &m, uint16_t address, const char *routine) {
  for (size_t i = 0; i < m.heap.size(); i++)
    if (m.heap[i].address == address && m.heap[i].used) return i;
  run_error(m, STATUS_RUNTIME, "%s of $%04x, which is not a block of the heap", routine, address);
}

// Keeps two rules that allocate relies on: no two free blocks lie side by side, and the lowest
// block is in use.
static void release(Machine &m, size_t i) {
  m.heap[i].used = false;
  // The upper neighbour is merged first, since that leaves index i valid; merging into the lower
  // one shifts it.
  if (i + 1 < m.heap.size() && !m.heap[i + 1].used) {
    m.heap[i].size += m.heap[i + 1].size;
    m.heap.erase(m.heap.begin() + (long)i + 1);
  }
  if (i > 0 && !m.heap[i - 1].used) {
    m.heap[i - 1].size += m.heap[i].size;
    m.heap.erase(m.heap.begin() + (long)i);
    i--;
  }
  // The free block is now the lowest, so its room goes back to the gap between heap and stack.
  // Freeing 16 bytes at $ffd0 below a free block of 32 merges them into 48 and returns heap_bottom
  // to 0x10000.
  if (i == 0) {
    m.heap_bottom += m.heap[0].size;
    m.heap.erase(m.heap.begin());
  }
}

static uint32_t rt_malloc(Machine &m) { return allocate(m, argument(m, 0)); }

static uint32_t rt_calloc(Machine &m) {
  // The product of two 16-bit counts fits in 32 bits, so the test below sees its true size: 300
  // times 300 is 90000 and returns 0.
  uint32_t size = (uint32_t)argument(m, 0) * argument(m, 1);
  if (size > 0xFFFF) return 0;
  uint16_t p = allocate(m, size);
  // Cleared by hand because the block may hold old heap or stack data. When allocate fails, p is 0
  // and the loop does nothing.
  for (uint32_t i = 0; p && i < size; i++) store_byte(m, p + i, 0);
  return p;
}

static uint32_t rt_free(Machine &m) {
  // Freeing a null pointer does nothing, as in C.
  if (argument(m, 0)) release(m, find_block(m, argument(m, 0), "free"));
  return 0;
}

static uint32_t rt_realloc(Machine &m) {
  uint16_t old = argument(m, 0), size = argument(m, 1);
  if (!old) return allocate(m, size);
  size_t i = find_block(m, old, "realloc");
  uint32_t old_size = m.heap[i].size;
  // A block that is large enough stays where it is and keeps its recorded size, so shrinking gives
  // no memory back. Size 0 goes on below and moves to a minimal block.
  if (old_size >= size && size > 0) return old;
  uint16_t p = allocate(m, size);
  // The old block is left as it was, so the program can still use it.
  if (!p) return 0;
  for (uint32_t k = 0; k < old_size && k < size; k++) store_byte(m, p + k, load_byte(m, old + k));
  // Looked up again because allocate may have inserted entries before it, which makes the earlier
  // index stale.
  release(m, find_block(m, old, "realloc"));
  return p;
}

// ---- process and numbers ----------------------------------------------------------------------

static uint32_t rt_exit(Machine &m) {
  // Only marks the run as finished; run_machine sees it right after the routine returns and stops
  // without returning to the program.
  m.finished = true;
  // Keeps the low 8 bits, as return_from does for main: exit(-1) gives 255.
  m.status = argument(m, 0) & 0xFF;
  return 0;
}

static uint32_t rt_abort(Machine &m) {
  m.finished = true;
  m.status = STATUS_ABORT;
  return 0;
}

static uint32_t rt_abs(Machine &m) {
  int16_t v = (int16_t)argument(m, 0);
  // The negation is done in the host's wider int, so -32768 gives 0x8000, which the program reads
  // as -32768 again.
  return (uint16_t)(v < 0 ? -v : v);
}

static uint32_t rt_atoi(Machine &m) {
  std::string s = read_string(m, argument(m, 0));
  size_t i = 0;
  while (i < s.size() && isspace((unsigned char)s[i])) i++;
  bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) i++;
  // Unsigned, so long numbers wrap instead of overflowing. The low 16 bits are returned: "70000"
  // gives 4464 and "-5" gives 0xFFFB. Text without digits gives 0.
  uint32_t v = 0;
  for (; i < s.size() && isdigit((unsigned char)s[i]); i++) v = v * 10 + (uint32_t)(s[i] - '0');
  return (negative ? 0u - v : v) & 0xFFFF;
}

static uint32_t rt_rand(Machine &m) {
  // A linear congruential generator on 32 bits of state. start_machine sets the state to 1, so a
  // program that never calls srand gets the same sequence in each run.
  m.random_state = m.random_state * 1103515245u + 12345u;
  // Takes bits 16 to 30, giving 0 to 32767, because the low bits of such a generator repeat with
  // short periods.
  return (m.random_state >> 16) & 0x7FFF;
}

static uint32_t rt_srand(Machine &m) {
  m.random_state = argument(m, 0);
  return 0;
}

// ---- ctype: the C locale; EOF and bytes above 127 belong to no class ---------------------------

static int character(const Machine &m) {
  int16_t v = (int16_t)argument(m, 0);
  // 0x100 stands for "in no class" and lies outside the byte range. Other values are judged by
  // their low byte, so a sign-extended char such as 0xFF80 becomes 0x80 and is in no class.
  return v == -1 ? 0x100 : (v & 0xFF) < 128 ? (v & 0xFF) : 0x100;
}

// Tests the marker first, so the host function gets only 0 to 127, and turns its nonzero answer
// into exactly 1.
#define CLASS_ROUTINE(name)                                                         \
  static uint32_t rt_##name(Machine &m) {                                           \
    int c = character(m);                                                           \
    return c < 0x100 && name(c) ? 1 : 0;                                            \
  }
CLASS_ROUTINE(isalpha) CLASS_ROUTINE(isdigit) CLASS_ROUTINE(isalnum) CLASS_ROUTINE(isspace)
CLASS_ROUTINE(isupper) CLASS_ROUTINE(islower) CLASS_ROUTINE(isxdigit) CLASS_ROUTINE(isprint)
CLASS_ROUTINE(ispunct) CLASS_ROUTINE(iscntrl) CLASS_ROUTINE(isgraph)
#undef CLASS_ROUTINE

static uint32_t rt_toupper(Machine &m) {
  uint16_t v = argument(m, 0);
  // Compares the whole word, so EOF and values above 255 come back unchanged.
  return v >= 'a' && v <= 'z' ? v - 32 : v;
}

static uint32_t rt_tolower(Machine &m) {
  uint16_t v = argument(m, 0);
  return v >= 'A' && v <= 'Z' ? v + 32 : v;
}

// ---- the table ----------------------------------------------------------------------------------

static const Routine routines[] = {
    {"_printf", rt_printf},     {"_sprintf", rt_sprintf},   {"_snprintf", rt_snprintf},
    {"_vprintf", rt_vprintf},   {"_vsprintf", rt_vsprintf}, {"_vsnprintf", rt_vsnprintf},
    {"_putchar", rt_putchar},   {"_puts", rt_puts},         {"_getchar", rt_getchar},
    {"_write", rt_write},       {"_strlen", rt_strlen},     {"_strcpy", rt_strcpy},
    {"_strncpy", rt_strncpy},   {"_strcat", rt_strcat},     {"_strcmp", rt_strcmp},
    {"_strncmp", rt_strncmp},   {"_strchr", rt_strchr},     {"_strrchr", rt_strrchr},
    {"_memcpy", rt_memcpy},     {"_memmove", rt_memcpy},    {"_memset", rt_memset},
    {"_memcmp", rt_memcmp},     {"_memchr", rt_memchr},     {"_malloc", rt_malloc},
    {"_calloc", rt_calloc},     {"_realloc", rt_realloc},   {"_free", rt_free},
    {"_exit", rt_exit},         {"_abort", rt_abort},       {"_abs", rt_abs},
    {"_atoi", rt_atoi},         {"_rand", rt_rand},         {"_srand", rt_srand},
    {"_isalpha", rt_isalpha},   {"_isdigit", rt_isdigit},   {"_isalnum", rt_isalnum},
    {"_isspace", rt_isspace},   {"_isupper", rt_isupper},   {"_islower", rt_islower},
    {"_isxdigit", rt_isxdigit}, {"_isprint", rt_isprint},   {"_ispunct", rt_ispunct},
    {"_iscntrl", rt_iscntrl},   {"_isgraph", rt_isgraph},   {"_toupper", rt_toupper},
    {"_tolower", rt_tolower},
};

// Gives the table index that routine_name and call_routine take, or -1 when the library has no
// such routine. Those two do not check the index, so -1 must not reach them.
int find_routine(const std::string &asm_name) {
  for (size_t i = 0; i < sizeof routines / sizeof routines[0]; i++)
    if (asm_name == routines[i].name) return (int)i;
  return -1;
}

const char *routine_name(int index) { return routines[index].name; }

uint32_t call_routine(Machine &m, int index) { return routines[index].run(m); }
