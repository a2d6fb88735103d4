// Unit tests of vm16: macro semantics, operand forms, calls and frames, load and run-time
// errors, printf's conversions and the library routines. Programs are macro text written
// in the compiler's line shapes and run with captured streams.
#include "vm16.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct RunResult {
  int status;
  std::string out;
  std::string err;  // the captured error stream, or the message of the error that stopped vm16
};

// Loads and runs a program with captured streams. An error thrown by either step is turned into a
// status and a message, so tests compare failures in the same way as normal ends.
RunResult run_files(const std::vector<SourceFile> &files, const std::string &input = "",
                    uint64_t steps = UINT64_MAX, bool trace = false) {
  static Machine m;
  // One machine serves every run, so it is reset first; otherwise memory, captured text and
  // settings of the previous program would carry over.
  m = Machine{};
  RunResult r{0, "", ""};
  try {
    Program p = load_program(files);
    m.capture = true;
    m.captured_in = input;
    m.step_limit = steps;
    m.trace = trace;
    start_machine(m, p, {"prog"});
    r.status = run_machine(m);
    r.err = m.captured_err;
  } catch (const VmError &e) {
    r.status = e.status;
    // The message takes the place of the program's own error text, so a test of a faulting program
    // cannot see what it wrote there.
    r.err = e.message;
  }
  // Copied outside the try block, so text printed before a fault is kept.
  r.out = m.captured_out;
  return r;
}

// The name t.s is part of the messages that the error tests compare.
RunResult run_text(const std::string &text, const std::string &input = "") {
  return run_files({{"t.s", text}}, input);
}

// A main that runs the lines, then prints tmp0 with the format and returns 0.
std::string printing_main(const std::string &lines, const std::string &format) {
  // The lines can use frame slots from (fp),6 upward and three globals: _f holds 2.75, _g is four
  // zero bytes, and _w holds 1000 with -2 two bytes further on. The format address and tmp0 are
  // two words, which is why the call to _printf states 4 argument bytes.
  return "_main\n\tENTER(0,16)\n" + lines +
         "\tARGW_C(Lfmt,(sp),0)\n\tARGW_D(tmp0,(sp),2)\n\tCALLV_C(_printf,4)\n\tLEAVEW_C(0)\n"
         "Lfmt\n\tSTRING \"" + format + "\"\n\tBYTE $0\n"
         "_f\n\tDF(2.750000)\n_g\n\tZERO(4)\n_w\n\tDW(1000)\n\tDW(-2)\n";
}

struct LineCase {
  const char *lines;   // computes tmp0
  const char *format;  // printf format for tmp0
  const char *output;  // expected text
};

// ---- word arithmetic on the 16-bit model ---------------------------------------------------

TEST(Macros, WordArithmeticWrapsAt16Bits) {
  // Results keep their low 16 bits: 300*300 is 90000, less 65536 is 24464. Signed division cuts
  // towards zero, so -7/2 is -3 with remainder -1, and -32768 divided by -1 wraps back to itself.
  // The right shift fills with zeros: -2 is 65534, halved to 32767. Counts of 16 or more give 0.
  const LineCase cases[] = {
      {"\tADDW_CCD(32767,1,tmp0)\n", "%d", "-32768"},
      {"\tSUBW_CCD(3,4,tmp0)\n", "%u", "65535"},
      {"\tMULI_CCD(300,300,tmp0)\n", "%d", "24464"},
      {"\tMULU_CCD( $ffff,2,tmp0)\n", "%u", "65534"},
      {"\tDIVI_CCD(-7,2,tmp0)\n", "%d", "-3"},
      {"\tMODI_CCD(-7,2,tmp0)\n", "%d", "-1"},
      {"\tDIVU_CCD(-2,2,tmp0)\n", "%u", "32767"},
      {"\tMODU_CCD(65535,10,tmp0)\n", "%u", "5"},
      {"\tDIVI_CCD(-32768,-1,tmp0)\n", "%d", "-32768"},
      {"\tANDW_CCD( $ff0,$f0f,tmp0)\n", "%x", "f00"},
      {"\tORW_CCD( $ff0,$f0f,tmp0)\n", "%x", "fff"},
      {"\tXORW_CCD( $ff0,$f0f,tmp0)\n", "%x", "ff"},
      {"\tCOMW_CD(0,tmp0)\n", "%x", "ffff"},
      {"\tNEGI_CD(-32768,tmp0)\n", "%d", "-32768"},
      {"\tLSHW_CCD(1,15,tmp0)\n", "%d", "-32768"},
      {"\tLSHW_CCD(1,16,tmp0)\n", "%d", "0"},
      {"\tRSHW_CCD(-2,1,tmp0)\n", "%d", "32767"},
      {"\tRSHW_CCD(-1,20,tmp0)\n", "%d", "0"},
      {"\tMOVW_CD(21,tmp1)\n\tLSH1W_DD(tmp1,tmp0)\n", "%d", "42"},
      {"\tCNST_CD(7,tmp0)\n\tINCW_D(tmp0)\n\tINCW_D(tmp0)\n", "%d", "9"},
      {"\tCNST_CD(0,reg0)\n\tDECW_Z(reg0)\n\tMOVW_DD(reg0,tmp0)\n", "%d", "-1"},
  };
  for (const LineCase &c : cases) {
    RunResult r = run_text(printing_main(c.lines, c.format));
    // The program returns 0 itself, so another status means that it failed to load or stopped
    // early, and r.err then holds the reason.
    EXPECT_EQ(r.status, 0) << c.lines << r.err;
    EXPECT_EQ(r.out, c.output) << c.lines;
  }
}

TEST(Macros, ByteConversionsAndFloats) {
  // A byte of 200 widens to 200-256 = -56 with its sign and to 200 without it. Storing 511 and -1
  // as bytes gives 255 both times; one is read back as 255, the other as -1, and the sum is 254.
  // Floats lose their fraction towards zero: -3*1.5 is -4.5 and becomes -4. The long chain
  // computes (2.75+0.25)/2-0.5 = 1.
  const LineCase cases[] = {
      {"\tCSBW_CD(200,tmp0)\n", "%d", "-56"},
      {"\tCZBW_CD(200,tmp0)\n", "%d", "200"},
      {"\tCWB_CD(511,tmp1)\n\tCZBW_DD(tmp1,tmp0)\n\tCWB_CD(-1,tmp1)\n\tCSBW_DD(tmp1,tmp1)\n"
       "\tADDW_DDD(tmp0,tmp1,tmp0)\n", "%d", "254"},
      {"\tINDIRF_CI(_f,(fp),6)\n\tCFI_ID((fp),6,tmp0)\n", "%d", "2"},
      {"\tINDIRF_CI(_f,(fp),6)\n\tNEGF_II((fp),6,(fp),6)\n\tCFI_ID((fp),6,tmp0)\n", "%d", "-2"},
      {"\tCID_CI(-3,(fp),6)\n\tMULF_ICI((fp),6,1.5,(fp),6)\n\tCFI_ID((fp),6,tmp0)\n", "%d", "-4"},
      {"\tINDIRF_CI(_f,(fp),6)\n\tADDF_ICI((fp),6,0.25,(fp),6)\n\tASGNF_IC((fp),6,_g)\n"
       "\tINDIRF_CI(_g,(fp),6)\n\tDIVF_ICI((fp),6,2,(fp),6)\n\tSUBF_ICI((fp),6,0.5,(fp),6)\n"
       "\tCFF_II((fp),6,(fp),6)\n\tCFI_ID((fp),6,tmp0)\n", "%d", "1"},
      {"\tCID_CI(1,(fp),6)\n\tCNST_CD(0,tmp0)\n\tLTF_IC((fp),6,2.5,Lyes)\n\tCNST_CD(9,tmp0)\n"
       "Lyes\n\tGEF_IC((fp),6,1,Lge)\n\tCNST_CD(8,tmp0)\nLge\n", "%d", "0"},
  };
  for (const LineCase &c : cases) {
    RunResult r = run_text(printing_main(c.lines, c.format));
    EXPECT_EQ(r.status, 0) << c.lines << r.err;
    EXPECT_EQ(r.out, c.output) << c.lines;
  }
}

// Comparisons jump when true; signed and unsigned forms differ on words above 32767.
TEST(Macros, ComparisonsJumpWhenTrue) {
  // The unsigned forms read -1 as 65535, so it is below 1 for LTI but above 1 for GTU.
  struct Case {
    const char *macro;
    const char *left, *right;
    bool taken;
  } cases[] = {
      {"EQW_CC", "5", "5", true},     {"EQW_CC", "5", "6", false},   {"NEW_CC", "5", "6", true},
      {"LTI_CC", "-1", "1", true},    {"LTU_CC", "-1", "1", false},  {"GTI_CC", "-1", "1", false},
      {"GTU_CC", "-1", "1", true},    {"LEI_CC", "3", "3", true},    {"LEU_CC", "4", "3", false},
      {"GEI_CC", "-5", "-5", true},   {"GEU_CC", "0", "1", false},   {"EQF_CC", "1.5", "1.5", true},
      {"NEF_CC", "1.5", "1.5", false}, {"GTF_CC", "-1.5", "-2", true}, {"LEF_CC", "2", "1", false},
  };
  for (const Case &c : cases) {
    // tmp0 starts at 1 and the line after the comparison clears it. A jump skips that line, so 1
    // is printed when the jump is taken and 0 when it is not.
    std::string lines = std::string("\tCNST_CD(1,tmp0)\n\t") + c.macro + "(" + c.left + "," +
                        c.right + ",Ltaken)\n\tCNST_CD(0,tmp0)\nLtaken\n";
    RunResult r = run_text(printing_main(lines, "%d"));
    EXPECT_EQ(r.out, c.taken ? "1" : "0") << c.macro << " " << c.left << " " << c.right << r.err;
  }
  const LineCase zero_cases[] = {
      {"\tCNST_CD(1,tmp0)\n\tEQ0W_C(0,Lz)\n\tCNST_CD(0,tmp0)\nLz\n", "%d", "1"},
      {"\tCNST_CD(1,tmp0)\n\tNE0W_C(0,Lz)\n\tCNST_CD(0,tmp0)\nLz\n", "%d", "0"},
  };
  for (const LineCase &c : zero_cases) EXPECT_EQ(run_text(printing_main(c.lines, c.format)).out, c.output);
}

// ---- operand forms --------------------------------------------------------------------------

TEST(Operands, LettersNameValuesAddressesAndContents) {
  const LineCase cases[] = {
      {"\tINDIRW_CD(_w+2,tmp0)\n", "%d", "-2"},            // C address with an offset
      {"\tMOVW_DD(_w,tmp0)\n", "%d", "1000"},               // D: contents of a global
      {"\tMOVW_DD(_w+2,tmp0)\n", "%d", "-2"},
      {"\tADDR_CD(_w,reg3)\n\tINDIRW_ZD(reg3,tmp0)\n", "%d", "1000"},  // Z: through a register
      {"\tASGNW_CA(77,(fp),6)\n\tMOVW_ID((fp),6,tmp0)\n", "%d", "77"},
      {"\tADDR_AD((fp),6+4,tmp0)\n\tSUBW_DAD(tmp0,(fp),6,tmp0)\n", "%d", "4"},  // A offsets
      {"\tADDR_AD((fp),8-2,tmp1)\n\tASGNW_CZ(5,tmp1)\n\tMOVW_ID((fp),6,tmp0)\n", "%d", "5"},
      {"\tADDR_CI(_w,(fp),6)\n\tINDIRW_ID((fp),6,tmp0)\n", "%d", "1000"},  // I as an address
      {"\tCNST_CD( $9c40,tmp0)\n", "%u", "40000"},         // hexadecimal constant, blank first
      {"\tASGNW_CC(-3,512)\n\tMOVW_DD(512,tmp0)\n", "%d", "-3"},  // D at a constant address
      {"\tASGNW_CC(_w,512)\n\tINDIRW_ZD( $200,tmp0)\n", "%d", "1000"},  // Z through one
      {"\tASGNB_CC(65,_g+1)\n\tINDIRB_CD(_g+1,tmp0)\n\tCZBW_DD(tmp0,tmp0)\n", "%c", "A"},
  };
  for (const LineCase &c : cases) {
    RunResult r = run_text(printing_main(c.lines, c.format));
    EXPECT_EQ(r.status, 0) << c.lines << r.err;
    EXPECT_EQ(r.out, c.output) << c.lines;
  }
}

TEST(Operands, NamedCellsSitInTheZeroPage) {
  // Under letter C a cell's name stands for its address and not its contents, which lets the
  // program print where the cell lies. The tmp cells are one word, 2 bytes, apart.
  RunResult r = run_text(printing_main("\tADDR_CD(tmp1,tmp0)\n", "%d"));
  EXPECT_EQ(r.out, std::to_string(TMP0_ADDRESS + 2));
  r = run_text(printing_main("\tADDR_CD(reg7,tmp0)\n", "%d"));
  EXPECT_EQ(r.out, std::to_string(REG0_ADDRESS + 7 * REG_SIZE));  // 4 bytes each: a float fits
  r = run_text(printing_main("\tADDR_CD(op1,tmp0)\n", "%d"));
  EXPECT_EQ(r.out, std::to_string(OP1_ADDRESS));
}

// ---- data layout ----------------------------------------------------------------------------

TEST(Data, LinesPlaceTheirBytesInOrder) {
  Program p = load_program({{"d.s",
                             "_d\n\tDB(255)\n\tDB(65535)\n\tDW(-1)\n\tDW($1234)\n\tDF(1.500000)\n"
                             "\tZERO(2)\n\tBYTE $3b,$0\n\tSTRING \"a\\\"b\\\\\"\n\tDW(_d+1)\n"
                             "_main\n\tRETW_C(0)\n"}});
  // Words and floats are stored low byte first, so $1234 is 34 12. DB keeps the low byte of 65535,
  // and STRING adds no zero byte of its own. The last word is the address of _d plus 1: 01 01
  // means $0101, with _d at $0100.
  const uint8_t expected[] = {0xff, 0xff, 0xff, 0xff, 0x34, 0x12, 0x00, 0x00, 0xc0, 0x3f, 0, 0,
                              0x3b, 0x00, 'a',  '"',  'b',  '\\', 0x01, 0x01};
  // The offset 20 below and the position of _main depend on this length.
  ASSERT_EQ(sizeof expected, 20u);
  EXPECT_EQ(0, memcmp(&p.image[PROGRAM_ADDRESS], expected, sizeof expected));
  // Data and code share one address space, and code_at leads from an address to the instruction
  // placed there.
  EXPECT_EQ(p.code_at[PROGRAM_ADDRESS + 20], p.entry);  // _main follows the data
}

TEST(Data, LabelsAcrossFilesAndLibraryAddresses) {
  // A function pointer to a library routine is an address like any other.
  RunResult r = run_files({{"a.s", "_main\n\tCALLV_C(_hello,0)\n\tMOVW_DD(_fn,tmp0)\n"
                                   "\tARGW_C(_msg,(sp),0)\n\tCALLV_D(tmp0,2)\n\tRETW_C(4)\n"},
                           {"b.s", "_hello\n\tARGW_C(_msg,(sp),0)\n\tCALLV_C(_puts,2)\n\tRET\n"
                                   "_fn\n\tDW(_puts)\n_msg\n\tSTRING \"hi\"\n\tBYTE $0\n"}});
  // One "hi" comes through _hello, whose label is in the second source, and the other through the
  // word at _fn, which holds the address of _puts. The status is the value that _main returns.
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(r.out, "hi\nhi\n");
}

// ---- frames and calls -----------------------------------------------------------------------

TEST(Calls, ArgumentsFramesAndResults) {
  // sum3(a, b, c) with a frame temporary; main keeps tmp0 live across the call.
  std::string text =
      "_main\n\tENTER(0,6)\n\tCNST_CD(100,tmp0)\n\tARGW_C(1,(sp),0)\n\tARGW_C(2,(sp),2)\n"
      "\tARGW_C(3,(sp),4)\n\tCALLW_CD(_sum3,6,tmp1)\n\tADDW_DDD(tmp0,tmp1,tmp0)\n"
      "\tARGW_C(Lf,(sp),0)\n\tARGW_D(tmp0,(sp),2)\n\tCALLV_C(_printf,4)\n\tLEAVEW_C(0)\n"
      "_sum3\n\tENTER(0,8)\n\tADDW_IID((ap),0,(ap),2,tmp0)\n\tASGNW_DA(tmp0,(fp),6)\n"
      "\tADDW_IID((fp),6,(ap),4,tmp0)\n\tLEAVEW_D(tmp0)\n"
      "Lf\n\tSTRING \"%d\"\n\tBYTE $0\n";
  // _sum3 writes tmp0 itself, yet the 100 that _main put there is still present after the call:
  // 100 + (1+2+3) = 106. The result arrives in tmp1, the cell named by the call.
  RunResult r = run_text(text);
  EXPECT_EQ(r.out, "106") << r.err;
}

// The first number of ENTER is how many registers are saved, starting at reg0, and LEAVE puts them
// back. The 99 written by _clobber is therefore gone when _leaf returns, and _main still finds 11.
TEST(Calls, EnterSavesRegistersAndLeafCallsWithoutFrame) {
  // clobber() uses reg0 with ENTER(1,6); leaf() has no ENTER and calls clobber().
  std::string text =
      "_main\n\tENTER(1,6)\n\tCNST_CD(11,reg0)\n\tCALLV_C(_leaf,0)\n\tMOVW_DD(reg0,tmp0)\n"
      "\tARGW_C(Lf,(sp),0)\n\tARGW_D(tmp0,(sp),2)\n\tCALLV_C(_printf,4)\n\tLEAVEW_C(0)\n"
      "_leaf\n\tCALLV_C(_clobber,0)\n\tRET\n"
      "_clobber\n\tENTER(1,6)\n\tCNST_CD(99,reg0)\n\tLEAVE\n"
      "Lf\n\tSTRING \"%d\"\n\tBYTE $0\n";
  RunResult r = run_text(text);
  EXPECT_EQ(r.out, "11") << r.err;
}

TEST(Calls, StructResultThroughOp1AndStructArgument) {
  // make() fills the block whose address arrives in op1; swap() gets a 4-byte struct by value.
  std::string text =
      "_main\n\tENTER(0,10)\n\tMOVW_AD((fp),6,op1)\n\tCALLV_C(_make,0)\n"
      "\tARGS_A((fp),6,(sp),0,4)\n\tCALLW_CD(_diff,4,tmp0)\n"
      "\tARGW_C(Lf,(sp),0)\n\tARGW_D(tmp0,(sp),2)\n\tCALLV_C(_printf,4)\n\tLEAVEW_C(0)\n"
      "_make\n\tENTER(0,8)\n\tMOVW_DI(op1,(fp),6)\n\tASGNW_CI(50,(fp),6)\n"
      "\tADDW_ICD((fp),6,2,tmp0)\n\tASGNW_CZ(8,tmp0)\n\tLEAVE\n"
      "_diff\n\tENTER(0,6)\n\tSUBW_IID((ap),0,(ap),2,tmp0)\n\tLEAVEW_D(tmp0)\n"
      "Lf\n\tSTRING \"%d\"\n\tBYTE $0\n";
  // _make copies op1 into its frame and stores 50 and 8 through that pointer. ARGS_A then copies
  // the 4 bytes themselves into the argument area, and _diff subtracts the second word from the
  // first: 50-8 = 42.
  RunResult r = run_text(text);
  EXPECT_EQ(r.out, "42") << r.err;
}

TEST(Calls, SwitchTableAndFunctionPointers) {
  // JUMP_D through a table of code labels, as a switch on 0..2 compiles.
  std::string text =
      "_main\n\tENTER(0,6)\n\tCNST_CD(0,reg1)\nLloop\n"
      "\tSUBW_DCD(reg1,0,tmp0)\n\tLSH1W_DD(tmp0,tmp0)\n\tADDW_CDD(Ltab,tmp0,tmp0)\n"
      "\tINDIRW_ZD(tmp0,tmp0)\n\tJUMP_D(tmp0)\n"
      "Ltab\n\tDW(La)\n\tDW(Lb)\n\tDW(La)\n"
      "La\n\tARGW_C(Lsa,(sp),0)\n\tJUMP_C(Lprint)\n"
      "Lb\n\tARGW_C(Lsb,(sp),0)\n"
      "Lprint\n\tCALLV_C(_printf,2)\n\tINCW_Z(reg1)\n\tLTI_DC(reg1,3,Lloop)\n\tLEAVEW_C(0)\n"
      "Lsa\n\tSTRING \"a\"\n\tBYTE $0\nLsb\n\tSTRING \"b\"\n\tBYTE $0\n";
  // The index is doubled because table entries are words, and the word loaded from Ltab plus the
  // index is the code address to jump to. Entries 0 and 2 are both La, so three rounds print a, b,
  // a. The counter is in reg1, which must survive each call of _printf.
  RunResult r = run_text(text);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "aba");
}

// The argument count lies at (ap),0 and the address of the argument list at (ap),2. The first
// entry of the list is the "prog" given to start_machine, and the count of 1 becomes the status.
TEST(Calls, MainGetsArgcAndArgv) {
  std::string text =
      "_main\n\tENTER(0,6)\n\tINDIRW_ID((ap),2,tmp0)\n"
      "\tARGW_D(tmp0,(sp),0)\n\tCALLV_C(_puts,2)\n\tLEAVEW_I((ap),0)\n";
  RunResult r = run_text(text);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "prog\n");
}

// ---- errors ---------------------------------------------------------------------------------

struct ErrorCase {
  const char *text;
  int status;
  const char *message;  // the whole message, file and line first
};

TEST(Errors, LoadErrorsNameTheFileAndLine) {
  const ErrorCase cases[] = {
      {"_main\n\tFOO_DD(tmp0,tmp1)\n", STATUS_LOAD, "t.s:2: unknown macro FOO_DD"},
      {"_main\n\tADDW_DD(tmp0,tmp1)\n", STATUS_LOAD, "t.s:2: wrong number of operand letters for ADDW"},
      {"_main\n\tADDW_DDD(tmp0,tmp1)\n", STATUS_LOAD, "t.s:2: wrong number of operands for ADDW"},
      {"_main\n\tMOVW_CD(tmp0+,tmp1)\n", STATUS_LOAD, "t.s:2: bad operand 'tmp0+'"},
      {"_main\n\tMOVW_ID(_x,tmp1)\n", STATUS_LOAD, "t.s:2: bad operand '_x'"},
      {"_main\n\tMOVW_DD((fp),6,tmp1)\n", STATUS_LOAD, "t.s:2: bad operand '(fp),6'"},
      {"_main\n\tMOVW_DC(tmp0,5)\n", STATUS_LOAD, "t.s:2: a result must be a cell or a slot, not letter C"},
      {"_main\n\tMOVW_DX(tmp0,tmp1)\n", STATUS_LOAD, "t.s:2: a result must be a cell or a slot, not letter X"},
      {"_main\n\tCALLV_C(_nowhere,0)\n", STATUS_LOAD, "t.s:2: undefined name _nowhere"},
      {"_main\n\tRET\n_main\n", STATUS_LOAD, "t.s:3: _main defined twice: here and at t.s:1"},
      {"_main\n\tlda #1\n", STATUS_LOAD, "t.s:2: not a macro line (asm text is not supported): lda #1"},
      {"_main\nlda #1\n", STATUS_LOAD, "t.s:2: not a macro line or a label (asm text is not supported): lda #1"},
      {"_main\n\tENTER(9,6)\n", STATUS_LOAD, "t.s:2: ENTER saves at most 8 registers"},
      {"tmp0\n", STATUS_LOAD, "t.s:1: a label cannot be named after the cell tmp0"},
      {"_x\n\tZERO(65000)\n\tZERO(1000)\n", STATUS_LOAD, "t.s:3: the program does not fit in 64 KB"},
      {"_x\n\tDW(1)\n", STATUS_LOAD, "t.s: no function _main"},
      {"_main\n\tSTRING \"a\"b\"\n", STATUS_LOAD, "t.s:2: bad STRING operand \"a\"b\""},
      {"_main\n\tBYTE $100\n", STATUS_LOAD, "t.s:2: bad byte $100"},
      {"_main\n\tDW(1\n", STATUS_LOAD, "t.s:2: bad data line DW(1"},
      {"_main\n\tRETW_C 1\n", STATUS_LOAD, "t.s:2: not a macro line (asm text is not supported): RETW_C 1"},
      {"_main\n\tRETW_C(1)x\n", STATUS_LOAD, "t.s:2: text after ')'"},
      {"_main\n\tRETW_C((fp,1)\n", STATUS_LOAD, "t.s:2: missing ')'"},
  };
  for (const ErrorCase &c : cases) {
    RunResult r = run_text(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.err, c.message) << c.text;
  }
}

TEST(Errors, NulByteInALine) {
  // The explicit length of 14 keeps the zero byte and the line end after it; built from the bare
  // literal, the text would stop at the zero byte.
  RunResult r = run_text(std::string("_main\n\tDB(1)\0\n", 14));
  EXPECT_EQ(r.status, STATUS_LOAD);
  EXPECT_EQ(r.err, "t.s:2: a NUL byte in the line");
}

TEST(Errors, DuplicateAcrossFilesNamesBothPlaces) {
  RunResult r = run_files({{"a.s", "_main\n\tRET\nL1\n\tDW(0)\n"}, {"b.s", "\n\nL1\n\tDW(0)\n"}});
  EXPECT_EQ(r.status, STATUS_LOAD);
  EXPECT_EQ(r.err, "b.s:3: L1 defined twice: here and at a.s:3");
}

TEST(Errors, RunTimeFaultsStopWithTheirLine) {
  // A fault names the instruction that caused it and not the place it was heading for. The single
  // instruction at $0100 takes one address, so _d lies at $0101, where there is data but no
  // instruction. Endless recursion ends in two ways: frames of 200 bytes use up the stack, while
  // calls without a frame reach the limit on depth.
  const ErrorCase cases[] = {
      {"_main\n\tDIVI_CCD(1,0,tmp0)\n", STATUS_RUNTIME, "t.s:2: division by zero"},
      {"_main\n\tMODU_CCD(1,0,tmp0)\n", STATUS_RUNTIME, "t.s:2: division by zero"},
      {"_main\n\tDIVF_CCI(1,0,(fp),6)\n", STATUS_RUNTIME, "t.s:2: division by zero"},
      {"_main\n\tJUMP_C(_d)\n_d\n\tDW(0)\n", STATUS_RUNTIME, "t.s:2: jump to $0101, which holds no instruction"},
      {"_main\n\tMOVW_CD(0,tmp0)\n\tCALLV_D(tmp0,0)\n", STATUS_RUNTIME, "t.s:3: call of $0000, which holds no instruction"},
      {"_main\n\tEQW_CC(1,1,_d)\n_d\n\tDW(0)\n", STATUS_RUNTIME, "t.s:2: jump to $0101, which holds no instruction"},
      {"_main\n\tCNST_CD(1,tmp0)\n_d\n\tDW(0)\n", STATUS_RUNTIME, "t.s:2: ran past the last instruction of the code"},
      {"_main\n\tENTER(0,200)\n\tCALLV_C(_main,0)\n", STATUS_STACK, "t.s:2: stack overflow"},
      {"_main\n\tCALLV_C(_main,0)\n", STATUS_STACK, "t.s:2: call stack overflow: 65536 calls deep"},
      {"_main\n\tARGW_C(5,(sp),0)\n\tCALLV_C(_free,2)\n", STATUS_RUNTIME,
       "t.s:3: free of $0005, which is not a block of the heap"},
  };
  for (const ErrorCase &c : cases) {
    RunResult r = run_text(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.err, c.message) << c.text;
  }
}

TEST(Errors, StepLimitStopsAtTheNextInstruction) {
  // The loop has no way out, so the run ends by its limit of 1000. The line named is that of the
  // jump which was due next.
  RunResult r = run_files({{"t.s", "_main\nL1\n\tJUMP_C(L1)\n"}}, "", 1000);
  EXPECT_EQ(r.status, STATUS_STEPS);
  EXPECT_EQ(r.err, "t.s:3: step limit of 1000 instructions reached");
}

TEST(Errors, TraceNamesEveryInstructionLine) {
  RunResult r = run_files({{"t.s", "/* banner */\n_main\n\tCNST_CD(2,tmp0)\n\tRETW_D(tmp0)\n"}}, "",
                          UINT64_MAX, true);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "t.s:3: CNST_CD(2,tmp0)\nt.s:4: RETW_D(tmp0)\n");
}

// ---- printf ---------------------------------------------------------------------------------

TEST(Printf, ConversionsFlagsWidthAndPrecision) {
  // Arguments are single words, so %ld takes one word as well, and h narrows to a byte: $1ff
  // becomes $ff, which is -1 signed and 255 unsigned. A negative width from * means left
  // alignment. Precision 0 prints nothing for the value 0. An unknown conversion and a lone % at
  // the end are copied as they stand.
  struct Case {
    const char *format;
    std::vector<uint16_t> args;
    const char *output;
  } cases[] = {
      {"%d %i %u", {(uint16_t)-5, 7, 65535}, "-5 7 65535"},
      {"%x %X %o %#x %#o", {255, 255, 8, 255, 8}, "ff FF 10 0xff 010"},
      {"[%5d][%-5d][%05d][%+d][% d]", {42, 42, 42, 42, 42}, "[   42][42   ][00042][+42][ 42]"},
      {"[%.3d][%8.3d][%.0d]", {7, 7, 0}, "[007][     007][]"},
      {"[%*d][%-*d]", {4, 1, 3, 2}, "[   1][2  ]"},
      {"[%*d]", {(uint16_t)-3, 1}, "[1  ]"},
      {"%c%c%%", {'o', 'k'}, "ok%"},
      {"[%hd][%hu]", {0x1ff, 0x1ff}, "[-1][255]"},
      {"[%ld][%lu]", {(uint16_t)-1, (uint16_t)-1}, "[-1][65535]"},
      {"%p", {0x1a}, "0x001a"},
      {"%q%", {}, "%q%"},
  };
  for (const Case &c : cases) {
    // A fresh machine needs no program here: the formatter reads the format at the first address
    // and the arguments, one word after another, at the second.
    Machine m{};
    strcpy((char *)&m.memory[0x1000], c.format);
    for (size_t i = 0; i < c.args.size(); i++) store_word(m, 0x2000 + 2 * (uint32_t)i, c.args[i]);
    EXPECT_EQ(format_text(m, 0x1000, 0x2000), c.output) << c.format;
  }
}

TEST(Printf, StringsWithPrecisionAndNull) {
  // A precision limits how much of a string is read, and a width pads it on the left or, with a
  // minus, on the right. Address 0 prints as (null) instead of whatever lies at the bottom of
  // memory.
  Machine m{};
  strcpy((char *)&m.memory[0x1000], "[%s][%.2s][%6s][%-6s][%s]");
  strcpy((char *)&m.memory[0x3000], "hello");
  const uint16_t args[] = {0x3000, 0x3000, 0x3000, 0x3000, 0};
  for (uint32_t i = 0; i < 5; i++) store_word(m, 0x2000 + 2 * i, args[i]);
  EXPECT_EQ(format_text(m, 0x1000, 0x2000), "[hello][he][ hello][hello ][(null)]");
}

TEST(Printf, SprintfAndSnprintfWriteTheBuffer) {
  std::string text =
      "_main\n\tENTER(0,26)\n"
      "\tARGW_A((fp),6,(sp),0)\n\tARGW_C(Lf,(sp),2)\n\tARGW_C(123,(sp),4)\n\tCALLW_CD(_sprintf,6,tmp0)\n"
      "\tARGW_A((fp),6,(sp),0)\n\tCALLV_C(_puts,2)\n"
      "\tARGW_A((fp),6,(sp),0)\n\tARGW_C(4,(sp),2)\n\tARGW_C(Lf,(sp),4)\n\tARGW_C(-98765,(sp),6)\n"
      "\tCALLW_CD(_snprintf,8,tmp1)\n\tARGW_A((fp),6,(sp),0)\n\tCALLV_C(_puts,2)\n"
      "\tADDW_DDD(tmp0,tmp1,tmp0)\n\tRETW_D(tmp0)\n"
      "Lf\n\tSTRING \"n=%d\"\n\tBYTE $0\n";
  // With a size of 4, three characters and the zero byte are written. The result of snprintf is
  // still the full length, 7 for "n=32307", and sprintf gave 5, so the status is their sum. The
  // frame of 26 leaves 20 bytes for the buffer at (fp),6.
  RunResult r = run_text(text);
  EXPECT_EQ(r.out, "n=123\nn=3\n") << r.err;  // -98765 is 32307 as a word
  EXPECT_EQ(r.status, 5 + 7);
}

// ---- the library ----------------------------------------------------------------------------

// Calls one routine with word arguments and prints its result with the format.
std::string call_routine_text(const char *routine, const std::vector<std::string> &args,
                              const char *format, const std::string &data) {
  // Arguments go to (sp),0, (sp),2 and so on, and the call states their total in bytes, so three
  // arguments give 6. The data comes after the code, beyond the LEAVEW that ends _main, so
  // execution does not run into it.
  std::string text = "_main\n\tENTER(0,6)\n";
  for (size_t i = 0; i < args.size(); i++)
    text += "\tARGW_C(" + args[i] + ",(sp)," + std::to_string(2 * i) + ")\n";
  text += std::string("\tCALLW_CD(") + routine + "," + std::to_string(2 * args.size()) + ",tmp0)\n";
  text += "\tARGW_C(Lf,(sp),0)\n\tARGW_D(tmp0,(sp),2)\n\tCALLV_C(_printf,4)\n\tLEAVEW_C(0)\n";
  text += std::string("Lf\n\tSTRING \"") + format + "\"\n\tBYTE $0\n" + data;
  return text;
}

TEST(Library, StringAndMemoryRoutines) {
  const std::string data =
      "_s\n\tSTRING \"hello\"\n\tBYTE $0\n_t\n\tSTRING \"help\"\n\tBYTE $0\n_buf\n\tZERO(16)\n";
  // The comparisons return the difference of the first unequal bytes: "hello" and "help" differ at
  // l and p, 108-112 = -4, while their first three letters are equal. A search without a match
  // gives 0. _memset writes no zero byte, so its text ends because the rest of _buf is zero.
  // _memcpy takes 5 bytes to include the end of "help".
  struct Case {
    const char *routine;
    std::vector<std::string> args;
    const char *format, *output;
  } cases[] = {
      {"_strlen", {"_s"}, "%d", "5"},
      {"_strcmp", {"_s", "_t"}, "%d", "-4"},
      {"_strcmp", {"_s", "_s"}, "%d", "0"},
      {"_strncmp", {"_s", "_t", "3"}, "%d", "0"},
      {"_memcmp", {"_s", "_t", "4"}, "%d", "-4"},
      {"_strchr", {"_s", "108"}, "%s", "llo"},
      {"_strrchr", {"_s", "108"}, "%s", "lo"},
      {"_strchr", {"_s", "122"}, "%d", "0"},
      {"_strcpy", {"_buf", "_s"}, "%s", "hello"},
      {"_memset", {"_buf", "120", "3"}, "%s", "xxx"},
      {"_memcpy", {"_buf", "_t", "5"}, "%s", "help"},
      {"_memchr", {"_s", "111", "5"}, "%s", "o"},
      {"_abs", {"-9"}, "%d", "9"},
      {"_toupper", {"97"}, "%c", "A"},
      {"_isdigit", {"55"}, "%d", "1"},
      {"_isalpha", {"-1"}, "%d", "0"},
      {"_isspace", {"10"}, "%d", "1"},
  };
  for (const Case &c : cases) {
    // The program is loaded again for each case, so _buf is zeroed and holds nothing from the case
    // before.
    RunResult r = run_text(call_routine_text(c.routine, c.args, c.format, data));
    EXPECT_EQ(r.out, c.output) << c.routine << r.err;
  }
}

TEST(Library, StrcatAndStrncpyAndAtoi) {
  std::string text =
      "_main\n\tENTER(0,6)\n"
      "\tARGW_C(_buf,(sp),0)\n\tARGW_C(_s,(sp),2)\n\tARGW_C(2,(sp),4)\n\tCALLV_C(_strncpy,6)\n"
      "\tARGW_C(_buf,(sp),0)\n\tARGW_C(_s,(sp),2)\n\tCALLV_C(_strcat,4)\n"
      "\tARGW_C(_buf,(sp),0)\n\tCALLV_C(_puts,2)\n"
      "\tARGW_C(_n,(sp),0)\n\tCALLW_CD(_atoi,2,tmp0)\n\tRETW_D(tmp0)\n"
      "_s\n\tSTRING \"ab\"\n\tBYTE $0\n_n\n\tSTRING \"  -12x\"\n\tBYTE $0\n_buf\n\tZERO(8)\n";
  // _strncpy copies two letters and no zero byte, so _strcat finds the end of the text through the
  // zeros already in _buf. _atoi skips the blanks and stops at x.
  RunResult r = run_text(text);
  EXPECT_EQ(r.out, "abab\n") << r.err;
  // A status is the low byte of the returned word, so -12 becomes 244.
  EXPECT_EQ(r.status, (-12) & 0xFF);
}

TEST(Library, HeapReusesFreedBlocksAndKeepsContents) {
  // p = malloc(10); k = malloc(2); free(p); q = malloc(4) reuses p's bytes; "ok" written
  // at q survives realloc(q, 300); calloc then reuses q's old bytes and zeroes them; a
  // block larger than what is left gives 0. Status: (q - p) + first word of calloc + 0.
  std::string text =
      "_main\n\tENTER(0,16)\n"
      "\tARGW_C(10,(sp),0)\n\tCALLW_CI(_malloc,2,(fp),6)\n"
      "\tARGW_C(2,(sp),0)\n\tCALLW_CI(_malloc,2,(fp),14)\n"
      "\tARGW_I((fp),6,(sp),0)\n\tCALLV_C(_free,2)\n"
      "\tARGW_C(4,(sp),0)\n\tCALLW_CI(_malloc,2,(fp),8)\n"
      "\tSUBW_IID((fp),8,(fp),6,tmp0)\n"
      "\tASGNW_CI(27503,(fp),8)\n\tADDW_ICD((fp),8,2,tmp1)\n\tASGNB_CZ(0,tmp1)\n"
      "\tARGW_I((fp),8,(sp),0)\n\tARGW_C(300,(sp),2)\n\tCALLW_CI(_realloc,4,(fp),10)\n"
      "\tARGW_I((fp),10,(sp),0)\n\tCALLV_C(_puts,2)\n"
      "\tARGW_C(3,(sp),0)\n\tARGW_C(2,(sp),2)\n\tCALLW_CI(_calloc,4,(fp),12)\n"
      "\tSUBW_IID((fp),12,(fp),6,tmp1)\n\tADDW_DDD(tmp0,tmp1,tmp0)\n"
      "\tINDIRW_ID((fp),12,tmp1)\n\tADDW_DDD(tmp0,tmp1,tmp0)\n"
      "\tARGW_C(65000,(sp),0)\n\tCALLW_CD(_malloc,2,tmp1)\n\tADDW_DDD(tmp0,tmp1,tmp0)\n"
      "\tRETW_D(tmp0)\n";
  // The word 27503 is $6B6F, stored low byte first as the letters o and k. The block k remains in
  // use behind p, so q cannot grow to 300 bytes where it is and has to move, which frees its old
  // place for _calloc.
  RunResult r = run_text(text);
  EXPECT_EQ(r.out, "ok\n") << r.err;
  // The status is a sum that is 0 when both reused addresses equal p, the first word from _calloc
  // is cleared and the oversized request gives 0.
  EXPECT_EQ(r.status, 0);
}

TEST(Library, ExitAbortGetcharAndWrite) {
  // The status is 300-256 = 44 and not 1, which shows that _exit does not return to the line after
  // it.
  RunResult r = run_text("_main\n\tARGW_C(300,(sp),0)\n\tCALLV_C(_exit,2)\n\tRETW_C(1)\n");
  EXPECT_EQ(r.status, 300 & 0xFF);
  r = run_text("_main\n\tCALLV_C(_abort,0)\n\tRETW_C(1)\n");
  EXPECT_EQ(r.status, STATUS_ABORT);
  // echo the input to descriptor 2 one byte at a time through write
  r = run_text(
      "_main\n\tENTER(0,8)\nLnext\n\tCALLW_CI(_getchar,0,(fp),6)\n\tEQW_IC((fp),6,-1,Ldone)\n"
      "\tARGW_C(2,(sp),0)\n\tARGW_A((fp),6,(sp),2)\n\tARGW_C(1,(sp),4)\n\tCALLV_C(_write,6)\n"
      "\tJUMP_C(Lnext)\nLdone\n\tARGW_C(9,(sp),0)\n\tARGW_C(_s,(sp),2)\n\tARGW_C(1,(sp),4)\n"
      "\tCALLW_CD(_write,6,tmp0)\n\tLEAVEW_D(tmp0)\n_s\n\tBYTE $0\n",
      "in\n");
  // _getchar gives -1 at the end of the input, which leaves the loop. Writing one byte from the
  // slot's address sends the character, because the low byte of a word comes first.
  EXPECT_EQ(r.err, "in\n");
  EXPECT_EQ(r.status, 255);  // write to an unknown descriptor gives -1
}

TEST(Library, VprintfWalksTheArgumentAreaUpward) {
  // show(fmt, ...) passes the address just above its first argument, as va_start makes it.
  std::string text =
      "_main\n\tENTER(0,6)\n\tARGW_C(Lf,(sp),0)\n\tARGW_C(7,(sp),2)\n\tARGW_C(Ls,(sp),4)\n"
      "\tCALLV_C(_show,6)\n\tLEAVEW_C(0)\n"
      "_show\n\tENTER(0,8)\n\tADDR_AD((ap),2,tmp0)\n\tASGNW_DA(tmp0,(fp),6)\n"
      "\tARGW_I((ap),0,(sp),0)\n\tARGW_I((fp),6,(sp),2)\n\tCALLV_C(_vprintf,4)\n\tLEAVE\n"
      "Lf\n\tSTRING \"%d-%s\"\n\tBYTE $0\nLs\n\tSTRING \"x\"\n\tBYTE $0\n";
  // The address of the second argument is kept in a frame slot and handed to _vprintf, which reads
  // 7 there and the address of "x" one word higher.
  EXPECT_EQ(run_text(text).out, "7-x");
}

}  // namespace
