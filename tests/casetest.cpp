// casetest: runs the black-box cases of one case file and compares standard output,
// standard error, exit status and files byte for byte. The format is described in
// tests/README.md. Each case runs in a fresh temporary directory with the build's program
// folder first on PATH; a failure prints the case's title and a line diff.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the cases of the given case files and exits with the worst status any file gave. Control
// passes from main to run_file, which parses a whole file into Case records before running the
// first one; run_case then sets up the files, forks the command and collects an Outcome, and
// check_case compares it with the expected Sections. In update mode plan_update records the
// differences as Replacements by original line number, and apply_update rewrites the file once,
// after the last case. The folders and the mode are shared variables that main sets before the
// first run_file.
struct Section {
    std::string kind;       // stdin, file, stdout, stderr, expect, absent
    std::string name;       // file name for file, expect and absent
    bool escaped = false;   // body written with escapes
    bool noeol = false;     // the body's last newline is not part of it
    std::string body;       // decoded contents
    int first_line = 0;     // line of the "---" header in the case file
    int last_line = 0;      // last body line (for --update)
};

// One case as parse_cases reads it. The defaults hold when a header line is absent: status 0 and
// 20 seconds; only the run line is mandatory.
struct Case {
    std::string title;
    int first_line = 0;
    std::vector<std::string> run;
    // Each entry is applied in the child: NAME=value sets a variable, a bare NAME removes it.
    std::vector<std::string> env;
    int exit_status = 0;
    int exit_line = 0;      // line of "exit:" or 0
    int timeout = 20;
    std::vector<Section> sections;
};

// options of this run
std::string bin_dir;        // the build's program folder
// Handed to the commands as CASE_SOURCE, because they run in a temporary directory and could not
// find the project by a relative path.
std::string source_dir;     // the project's root
bool update_mode = false;   // rewrite expected sections from actual output

// Returns the whole file as bytes, or an empty string when it cannot be opened; ok is what tells
// an unopened file from an empty one.
std::string read_file(const std::string &path, bool *ok = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (ok) *ok = bool(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_file(const std::string &path, const std::string &data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
    return bool(out);
}

// Returns 0 to 15, or -1 for a character that is no hex digit; unescape relies on the -1 to test
// digits before combining them.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes an escaped body: line breaks are dropped, escapes give the bytes.
std::string unescape(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\n') continue;
        // A backslash as the very last character has nothing to escape and is kept as it stands.
        if (c != '\\' || i + 1 >= text.size()) { out += c; continue; }
        char e = text[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case 'x':
            // Both digits must exist and be valid: \x41 gives 4 * 16 + 1 = 65, the letter A.
            // Otherwise the two characters \x stay literal and the loop goes on with what follows
            // them.
            if (i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
                out += char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
                i += 2;
            } else {
                out += "\\x";
            }
            break;
        // An unknown escape keeps its backslash, so \q stays \q.
        default: out += '\\'; out += e; break;
        }
    }
    return out;
}

// Splits at spaces and tabs, with single or double quotes protecting them. Quoted and bare pieces
// that touch join into one word: a"b c"d gives the single word ab cd. No backslash escapes are
// recognised here.
std::vector<std::string> split_words(const std::string &text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\'' || c == '"') {
            size_t end = text.find(c, i + 1);
            // An unclosed quote runs to the end of the text.
            if (end == std::string::npos) end = text.size();
            word += text.substr(i + 1, end - i - 1);
            // Set even when the quotes are empty, so that '' yields an empty argument instead of
            // vanishing.
            in_word = true;
            i = end;
        } else if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

bool starts_with(const std::string &s, const char *prefix) {
    return s.compare(0, strlen(prefix), prefix) == 0;
}

// Turns the collected raw lines into the section's body and empties raw for the next section.
// Decoding comes before the noeol step, so noeol looks at the last decoded byte.
void finish_section(Section &sec, std::string &raw) {
    if (sec.kind.empty()) return;
    std::string body = sec.escaped ? unescape(raw) : raw;
    if (sec.noeol && !body.empty() && body.back() == '\n') body.pop_back();
    sec.body = body;
    raw.clear();
}

// Expects a line that begins with the four characters "--- ", which it cuts off. Reads the kind,
// then a name for file, expect and absent, then the flags in any order; an unknown kind or flag,
// or a missing name, returns false.
bool parse_section_header(const std::string &line, Section &sec) {
    std::vector<std::string> words = split_words(line.substr(4));
    if (words.empty()) return false;
    sec.kind = words[0];
    size_t i = 1;
    if (sec.kind == "file" || sec.kind == "expect" || sec.kind == "absent") {
        if (words.size() < 2) return false;
        sec.name = words[1];
        i = 2;
    } else if (sec.kind != "stdin" && sec.kind != "stdout" && sec.kind != "stderr") {
        return false;
    }
    for (; i < words.size(); i++) {
        if (words[i] == "escaped") sec.escaped = true;
        else if (words[i] == "noeol") sec.noeol = true;
        else return false;
    }
    return true;
}

// Splits a case file into its cases; reports format errors with the line number.
bool parse_cases(const std::string &path, const std::string &text, std::vector<Case> &cases) {
    std::istringstream in(text);
    std::string line, raw;
    int lineno = 0;
    // Both pointers point into vectors that grow, so they are set afresh after each push_back and
    // an open section is finished before its vector gets another element.
    Case *current = nullptr;
    Section *sec = nullptr;
    while (std::getline(in, line)) {
        lineno++;
        if (starts_with(line, "=== ") || line == "===") {
            // blank lines just before a case are separators, not part of the last body
            while (raw.size() >= 2 && raw[raw.size() - 1] == '\n' && raw[raw.size() - 2] == '\n') raw.pop_back();
            // The loop above stops at one newline, so a body of blank lines only ends up as a
            // single newline; here it becomes empty.
            if (raw == "\n") raw.clear();
            if (sec) finish_section(*sec, raw);
            cases.push_back(Case());
            current = &cases.back();
            current->title = line.size() > 4 ? line.substr(4) : "";
            current->first_line = lineno;
            sec = nullptr;
            continue;
        }
        // Text before the first case title is ignored.
        if (!current) continue;
        if (starts_with(line, "--- ")) {
            if (sec) finish_section(*sec, raw);
            current->sections.push_back(Section());
            sec = &current->sections.back();
            sec->first_line = lineno;
            sec->last_line = lineno;
            if (!parse_section_header(line, *sec)) {
                fprintf(stderr, "%s:%d: bad section header: %s\n", path.c_str(), lineno, line.c_str());
                return false;
            }
            continue;
        }
        // Inside a section each line is body text, even a blank one or one starting with #;
        // comments and header lines count only between the title and the first section.
        if (sec) {
            raw += line;
            raw += '\n';
            sec->last_line = lineno;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (starts_with(line, "run:")) current->run = split_words(line.substr(4));
        else if (starts_with(line, "env:")) current->env.push_back(line.substr(line.find_first_not_of(' ', 4)));
        else if (starts_with(line, "exit:")) { current->exit_status = atoi(line.c_str() + 5); current->exit_line = lineno; }
        else if (starts_with(line, "timeout:")) current->timeout = atoi(line.c_str() + 8);
        else {
            fprintf(stderr, "%s:%d: unknown header line: %s\n", path.c_str(), lineno, line.c_str());
            return false;
        }
    }
    // The last section has no following header to close it, so it is finished here.
    if (sec) finish_section(*sec, raw);
    for (Case &c : cases) {
        if (c.run.empty()) {
            fprintf(stderr, "%s:%d: case without run line\n", path.c_str(), c.first_line);
            return false;
        }
    }
    return true;
}

// What a finished command left behind, filled by run_case and judged by check_case.
struct Outcome {
    std::string out, err;
    int status = -1;        // exit status, 128 + signal, or -1 for a timeout
};

// Picks the build's own program when the bare word names an executable there; a word with a slash,
// or one not found there, is returned unchanged for execvp to resolve.
std::string program_path(const std::string &word) {
    std::string candidate = bin_dir + "/" + word;
    if (word.find('/') == std::string::npos && access(candidate.c_str(), X_OK) == 0) return candidate;
    return word;
}

// Runs in the forked child and does not return: it either becomes the command or exits, with 126
// when the setup fails and 127 when the program cannot be started.
void run_child(const Case &c, const std::string &work, const std::string &in_path,
               const std::string &out_path, const std::string &err_path) {
    // The child leads its own process group, so run_case can kill it together with its descendants
    // through the negative pid.
    setpgid(0, 0);
    if (chdir(work.c_str()) != 0) _exit(126);
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0); dup2(out, 1); dup2(err, 2);
    // The copies on 0, 1 and 2 stay open; the originals are closed so the command does not inherit
    // them.
    close(in); close(out); close(err);
    const char *old_path = getenv("PATH");
    std::string path = bin_dir + ":" + (old_path ? old_path : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    setenv("CASE_SOURCE", source_dir.c_str(), 1);
    // Applied after PATH and CASE_SOURCE are set, so a case can override or remove either.
    for (const std::string &e : c.env) {
        size_t eq = e.find('=');
        if (eq == std::string::npos) unsetenv(e.c_str());
        else setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // the program gets the name as the case writes it, so its messages do not depend on
    // where the build lives
    std::vector<std::string> words = c.run;
    std::string path_of_program = program_path(words[0]);
    // These pointers refer to the strings in words, which must stay unchanged until execvp; the
    // null pointer marks the end of the list.
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    execvp(path_of_program.c_str(), argv.data());
    // Reached only if execvp failed. Descriptor 2 is already the capture file, so the message
    // turns up in the case's stderr comparison.
    fprintf(stderr, "casetest: cannot run %s: %s\n", argv[0], strerror(errno));
    _exit(127);
}

// Creates the folders that a file name of the case's working directory passes through.
void make_parent_dirs(const std::string &work, const std::string &name) {
    // For a/b/c this makes a, then a/b. The result of mkdir is ignored because an earlier section
    // may have made the folder already.
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        mkdir((work + "/" + name.substr(0, slash)).c_str(), 0755);
}

// Writes the input files, starts the command and polls until it ends or its time is up. The
// captured streams lie in scratch, apart from work, so the command does not meet them in its own
// directory.
Outcome run_case(const Case &c, const std::string &work, const std::string &scratch) {
    Outcome o;
    std::string in_path = scratch + "/stdin", out_path = scratch + "/stdout", err_path = scratch + "/stderr";
    std::string input;
    for (const Section &s : c.sections) {
        if (s.kind == "stdin") input = s.body;
        if (s.kind == "file") {
            make_parent_dirs(work, s.name);
            write_file(work + "/" + s.name, s.body);
        }
    }
    // Written even without a stdin section, so the command then reads an empty file and not the
    // terminal.
    write_file(in_path, input);
    pid_t pid = fork();
    if (pid == 0) run_child(c, work, in_path, out_path, err_path);
    int status = 0;
    int waited_ms = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, which leaves room for the timeout
    // test between naps of 2 ms. Only the naps are counted: 20 seconds are 10000 rounds, and the
    // real limit is slightly longer.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (waited_ms >= c.timeout * 1000) {
            kill(-pid, SIGKILL);
            // Collects the killed child so that it does not remain a zombie; its partial output is
            // still read for the report.
            waitpid(pid, &status, 0);
            o.status = -1;
            o.out = read_file(out_path);
            o.err = read_file(err_path);
            return o;
        }
        usleep(2000);
        waited_ms += 2;
    }
    kill(-pid, SIGKILL);    // stray children of the command
    // A command killed by signal 11 gives 128 + 11 = 139, the number a shell would show.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = read_file(out_path);
    o.err = read_file(err_path);
    return o;
}

// Shows a line with its tabs, carriage returns and other control bytes made visible.
std::string visible(const std::string &line) {
    std::string out;
    for (unsigned char c : line) {
        if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else out += char(c);
    }
    return out;
}

// Cuts at newlines and drops them. A last line without one gets a visible remark, otherwise "a"
// and "a\n" would look equal in the diff; empty text gives no lines.
std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) { lines.push_back(text.substr(start) + "  (no newline at end)"); break; }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// A line diff by longest common subsequence: "-" expected only, "+" actual only.
void print_diff(const std::string &expected, const std::string &actual) {
    std::vector<std::string> a = split_lines(expected), b = split_lines(actual);
    // The table needs one cell per pair of lines; 2000 by 2000 lines is exactly the limit and is
    // still compared.
    if (a.size() * b.size() > 4000000) {
        fprintf(stderr, "    (outputs too large to diff: %zu and %zu lines)\n", a.size(), b.size());
        return;
    }
    // Cell [i][j] holds the longest common subsequence of the lines from i and from j to the ends.
    // The extra row and column of zeros stand for an exhausted side, and filling backwards lets
    // the walk below go forwards.
    std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            fprintf(stderr, "     %s\n", visible(a[i]).c_str());
            i++, j++;
        } else if (j < b.size() && (i == a.size() || lcs[i][j + 1] >= lcs[i + 1][j])) {
            fprintf(stderr, "    +%s\n", visible(b[j++]).c_str());
        } else {
            fprintf(stderr, "    -%s\n", visible(a[i++]).c_str());
        }
    }
}

// Prints the case's title only before its first difference; header carries that state through the
// calls of check_case.
bool compare(const std::string &what, const std::string &expected, const std::string &actual, bool &header,
             const std::string &title) {
    if (expected == actual) return true;
    if (!header) { fprintf(stderr, "FAIL: %s\n", title.c_str()); header = true; }
    fprintf(stderr, "  %s differs (- expected, + actual):\n", what.c_str());
    print_diff(expected, actual);
    return false;
}

// Returns the first section of that kind, or null; the pointer is valid only as long as the case
// is.
const Section *find_section(const Case &c, const std::string &kind) {
    for (const Section &s : c.sections)
        if (s.kind == kind) return &s;
    return nullptr;
}

// Checks one case's outcome; returns true when everything matched.
bool check_case(const Case &c, const Outcome &o, const std::string &work, const std::string &title) {
    bool header = false, ok = true;
    const Section *out = find_section(c, "stdout"), *err = find_section(c, "stderr");
    // A missing section means the stream must be empty. The &= operator does not short-circuit, so
    // the later checks still run and one failure does not hide the next.
    ok &= compare("stdout", out ? out->body : "", o.out, header, title);
    ok &= compare("stderr", err ? err->body : "", o.err, header, title);
    if (o.status != c.exit_status) {
        if (!header) { fprintf(stderr, "FAIL: %s\n", title.c_str()); header = true; }
        if (o.status == -1) fprintf(stderr, "  timed out after %d s\n", c.timeout);
        else fprintf(stderr, "  exit status %d, expected %d\n", o.status, c.exit_status);
        ok = false;
    }
    for (const Section &s : c.sections) {
        std::string path = work + "/" + s.name;
        if (s.kind == "expect") {
            // Tells a file that was not written from one that is empty, which may be just what the
            // case expects.
            bool exists = false;
            std::string data = read_file(path, &exists);
            if (!exists) {
                if (!header) { fprintf(stderr, "FAIL: %s\n", title.c_str()); header = true; }
                fprintf(stderr, "  file %s was not written\n", s.name.c_str());
                ok = false;
            } else {
                ok &= compare("file " + s.name, s.body, data, header, title);
            }
        } else if (s.kind == "absent" && access(path.c_str(), F_OK) == 0) {
            if (!header) { fprintf(stderr, "FAIL: %s\n", title.c_str()); header = true; }
            fprintf(stderr, "  file %s exists\n", s.name.c_str());
            ok = false;
        }
    }
    return ok;
}

// A failure to remove is reported but does not change the result of the run.
void remove_tree(const std::string &dir) {
    std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "casetest: cannot remove %s\n", dir.c_str());
}

std::string make_temp_dir() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/casetest.XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminating
    // zero. Without a directory nothing can run, and the whole program ends with status 2.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) { perror("casetest: mkdtemp"); exit(2); }
    return buf.data();
}

// Writes a section body back in its plain form; returns the lines that replace it.
std::vector<std::string> body_lines(const std::string &header, const std::string &body) {
    std::vector<std::string> lines;
    // The parser adds a newline after each body line, so text that does not end in one needs noeol
    // to read back the same: "a\nb" becomes the header with noeol, then a and b.
    bool noeol = !body.empty() && body.back() != '\n';
    lines.push_back(noeol ? header + " noeol" : header);
    std::istringstream in(body);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// One edit of the case file; the line numbers are 1-based and refer to the text as it was read.
struct Replacement {
    int first, last;                    // lines replaced (inclusive); last < first inserts
    std::vector<std::string> lines;
};

// Adds the edits that would make the case expect what the command did. case_end is the last line
// before the next case, after which a new section goes.
void plan_update(const Case &c, const Outcome &o, const std::string &work, int case_end,
                 std::vector<Replacement> &plan) {
    int insert_at = case_end;
    auto update = [&](const std::string &kind, const std::string &name, const std::string &actual) {
        for (const Section &s : c.sections) {
            if (s.kind != kind || s.name != name) continue;
            // Escaped sections are left alone, since writing them back in plain form would lose
            // their escapes.
            if (s.escaped || s.body == actual) return;
            std::string header = "--- " + kind + (name.empty() ? "" : " " + name);
            plan.push_back({s.first_line, s.last_line, body_lines(header, actual)});
            return;
        }
        if (!actual.empty()) plan.push_back({insert_at + 1, insert_at, body_lines("--- " + kind, actual)});
    };
    update("stdout", "", o.out);
    update("stderr", "", o.err);
    for (const Section &s : c.sections)
        if (s.kind == "expect") update("expect", s.name, read_file(work + "/" + s.name));
    if (o.status != c.exit_status) {
        std::string line = "exit: " + std::to_string(o.status);
        // An existing exit line is replaced in place; otherwise a new one goes directly below the
        // title.
        if (c.exit_line) plan.push_back({c.exit_line, c.exit_line, {line}});
        else plan.push_back({c.first_line + 1, c.first_line, {line}});
    }
}

void apply_update(const std::string &path, const std::string &text, std::vector<Replacement> plan) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    // Works from the bottom of the file upwards, so an edit does not shift the line numbers of
    // those still to come.
    std::stable_sort(plan.begin(), plan.end(), [](const Replacement &a, const Replacement &b) {
        return a.first > b.first;
    });
    for (const Replacement &r : plan) {
        auto from = lines.begin() + (r.first - 1);
        auto to = lines.begin() + std::max(r.last, r.first - 1);
        from = lines.erase(from, to);
        lines.insert(from, r.lines.begin(), r.lines.end());
    }
    std::string out;
    for (const std::string &l : lines) out += l + "\n";
    write_file(path, out);
}

// Returns 0 when each case passed, 1 when some failed and 2 when the file cannot be read or
// parsed.
int run_file(const std::string &path) {
    bool ok = false;
    std::string text = read_file(path, &ok);
    if (!ok) { fprintf(stderr, "casetest: cannot read %s\n", path.c_str()); return 2; }
    std::vector<Case> cases;
    if (!parse_cases(path, text, cases)) return 2;
    int passed = 0, failed = 0;
    std::vector<Replacement> plan;
    for (size_t k = 0; k < cases.size(); k++) {
        const Case &c = cases[k];
        // Fresh directories for each case keep files of one from reaching the next.
        std::string work = make_temp_dir(), scratch = make_temp_dir();
        Outcome o = run_case(c, work, scratch);
        std::string title = path + ":" + std::to_string(c.first_line) + ": " + c.title;
        if (check_case(c, o, work, title)) passed++;
        else failed++;
        // Comes after check_case, so a case that gets updated still counts as failed in this run,
        // and before the directories are removed, because plan_update reads the written files.
        if (update_mode) {
            int case_end = k + 1 < cases.size() ? cases[k + 1].first_line - 1 : int(std::count(text.begin(), text.end(), '\n'));
            plan_update(c, o, work, case_end, plan);
        }
        remove_tree(work);
        remove_tree(scratch);
    }
    // Must wait for the last case, since the planned line numbers belong to the unedited text.
    if (update_mode && !plan.empty()) apply_update(path, text, plan);
    fflush(stderr);
    printf("%s: %d passed, %d failed\n", path.c_str(), passed, failed);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // The bound keeps argv[++i] inside the arguments; a --bin at the very end is taken for a
        // file name.
        if (a == "--bin" && i + 1 < argc) bin_dir = argv[++i];
        else if (a == "--source" && i + 1 < argc) source_dir = argv[++i];
        else if (a == "--update") update_mode = true;
        else files.push_back(a);
    }
    // The option wins over CASETEST_BIN, and that over build/bin.
    if (bin_dir.empty()) {
        const char *env = getenv("CASETEST_BIN");
        bin_dir = env ? env : "build/bin";
    }
    // Made absolute because the child changes directory before it uses the path; if realpath
    // fails, the path stays as given. The returned string is allocated and must be freed.
    char *real = realpath(bin_dir.c_str(), nullptr);
    if (real) { bin_dir = real; free(real); }
    if (source_dir.empty()) source_dir = ".";
    real = realpath(source_dir.c_str(), nullptr);
    if (real) { source_dir = real; free(real); }
    if (files.empty()) {
        fprintf(stderr, "usage: casetest [--bin DIR] [--source DIR] [--update] FILE.case...\n");
        return 2;
    }
    int status = 0;
    // Files after a failing one still run; max keeps the gravest status.
    for (const std::string &f : files) status = std::max(status, run_file(f));
    return status;
}
