// vm16's command line: options, reading the files, the run, the statistics and the status.
//   vm16 [--trace] [--stats] [--steps N] file... [-- argument...]
// The program's main gets the first file's name and the arguments after "--" as argv.
#include "vm16.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Options of this run.
struct Options {
  bool trace;                          // --trace: one line per instruction on stderr
  bool stats;                          // --stats: counts on stderr at the end
  uint64_t step_limit;                 // --steps N
  std::vector<std::string> files;      // macro files, in layout order
  std::vector<std::string> arguments;  // after "--"
};

static const char usage[] = "usage: vm16 [--trace] [--stats] [--steps N] file... [-- argument...]";

static uint64_t read_step_limit(const char *text) {
  char *end;
  errno = 0;
  unsigned long long n = strtoull(text, &end, 10);
  if (!*text || *end || errno || text[0] == '-') fail(STATUS_USAGE, "bad step limit '%s'; %s", text, usage);
  return n;
}

static Options read_options(int argc, char **argv) {
  Options o{false, false, UINT64_MAX, {}, {}};
  int i = 1;
  for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
    if (strcmp(argv[i], "--trace") == 0) o.trace = true;
    else if (strcmp(argv[i], "--stats") == 0) o.stats = true;
    else if (strcmp(argv[i], "--steps") == 0 && i + 1 < argc) o.step_limit = read_step_limit(argv[++i]);
    else if (argv[i][0] == '-' && argv[i][1]) fail(STATUS_USAGE, "unknown option %s; %s", argv[i], usage);
    else o.files.push_back(argv[i]);
  }
  for (i++; i < argc; i++) o.arguments.push_back(argv[i]);
  if (o.files.empty()) fail(STATUS_USAGE, "no file to run; %s", usage);
  return o;
}

static SourceFile read_source(const std::string &name) {
  FILE *f = fopen(name.c_str(), "rb");
  if (!f) fail(STATUS_FILE, "cannot read %s: %s", name.c_str(), strerror(errno));
  SourceFile file{name, ""};
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) file.text.append(buffer, n);
  bool bad = ferror(f);
  fclose(f);
  if (bad) fail(STATUS_FILE, "cannot read %s", name.c_str());
  return file;
}

static void print_stats(const Machine &m) {
  fprintf(stderr, "vm16: %llu instructions, %llu calls, peak stack %u bytes\n",
          (unsigned long long)m.steps, (unsigned long long)m.calls, m.peak_sp - m.stack_bottom);
}

static int run(int argc, char **argv, Machine &m, bool &started, bool &stats) {
  Options o = read_options(argc, argv);
  stats = o.stats;
  std::vector<SourceFile> sources;
  for (const std::string &name : o.files) sources.push_back(read_source(name));
  static Program program;
  program = load_program(sources);
  std::vector<std::string> arguments{o.files[0]};
  arguments.insert(arguments.end(), o.arguments.begin(), o.arguments.end());
  m.trace = o.trace;
  m.step_limit = o.step_limit;
  m.capture = false;
  start_machine(m, program, arguments);
  started = true;
  return run_machine(m);
}

int main(int argc, char **argv) {
  static Machine m;
  bool started = false, stats = false;
  int status;
  try {
    status = run(argc, argv, m, started, stats);
  } catch (const VmError &e) {
    fflush(stdout);
    fprintf(stderr, "vm16: %s\n", e.message.c_str());
    status = e.status;
  }
  fflush(stdout);
  if (stats && started) print_stats(m);
  return status;
}
