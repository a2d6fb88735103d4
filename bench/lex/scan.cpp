// The tokenizer benchmark: reads a file through the input buffer and tokenizes it to the end,
// then reports the bytes, tokens and MB/s. Only scan_input runs under callgrind's collection.
//   scan FILE
#include "compiler.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

// Every token of the input; the count keeps the loop from being optimised away.
[[gnu::noinline]] long scan_input(int fd) {
    input_init(fd);
    long tokens = 0;
    while (next_token() != EOI) tokens++;
    return tokens;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: scan FILE\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        fprintf(stderr, "scan: can't read %s\n", argv[1]);
        return 2;
    }
    init_types();
    level = GLOBAL;
    auto start = std::chrono::steady_clock::now();
    long tokens = scan_input(fd);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double megabytes = double(st.st_size) / 1e6;
    printf("input %.1f MB, %ld tokens, %d lines, %d errors\n", megabytes, tokens, lineno, error_count);
    printf("time %.3f s, %.1f MB/s\n", seconds, megabytes / seconds);
    return error_count ? 1 : 0;
}
