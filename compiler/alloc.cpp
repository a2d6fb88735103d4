// The arena allocator: the permanent arena and the per-function arena. Blocks come from the
// system and are never returned; a released arena's blocks go to one free-block list that
// both arenas draw from. The fast path lives inline in compiler.h.
#include "compiler.h"

#include <cstdint>
#include <cstdlib>

// the anchors: avail and limit stay null, so an arena's first allocation takes the slow path
static Arena permanent_anchor = {nullptr, nullptr, &permanent_anchor, nullptr, nullptr, nullptr};
static Arena function_anchor = {nullptr, nullptr, &function_anchor, nullptr, nullptr, nullptr};

Arena *permanent_arena = &permanent_anchor;
Arena *function_arena = &function_anchor;

// blocks given back by released arenas, linked through next
static Arena *free_blocks;

static char *block_space(Arena *b) { return reinterpret_cast<char *>(b + 1); }

// Whether n more bytes would run past the block's limit (pointer values compared as numbers,
// because an anchor's avail and limit are null).
static bool exceeds(Arena *b, size_t n) {
    return reinterpret_cast<uintptr_t>(b->avail) + n > reinterpret_cast<uintptr_t>(b->limit);
}

// The block that becomes current takes over the arena's chunk of lines.
void *allocate_slow(size_t n, Arena **arena) {
    Arena *b = *arena;
    Arena *anchor = b->first;
    char *line_avail = b->line_avail, *line_limit = b->line_limit;
    while (exceeds(b, n)) {
        if (b->next) {
            b = b->next;
            b->avail = block_space(b);
        } else if (free_blocks) {
            Arena *f = free_blocks;
            free_blocks = f->next;
            b->next = f;
            b = f;
            b->avail = block_space(b);
        } else {
            size_t m = sizeof(Arena) + n + 10240;
            char *memory = static_cast<char *>(malloc(m));
            if (!memory) internal_error("..\\..\\c\\tree", "assertion failure at line %d\n", 30);
            if (memory == b->limit) {
                b->limit = memory + m;
            } else {
                Arena *fresh = reinterpret_cast<Arena *>(memory);
                b->next = fresh;
                b = fresh;
                b->limit = memory + m;
                b->avail = block_space(b);
            }
        }
        b->first = anchor;
        b->next = nullptr;
        b->line_avail = line_avail;
        b->line_limit = line_limit;
    }
    *arena = b;
    char *p = b->avail;
    b->avail += n;
    return p;
}

// A new chunk, once the current one is used up: room for it and for the most bytes that
// can lie before its first line boundary (avail is a multiple of 8); the bytes after the
// chunk are the block's again.
void *allocate_line_slow(Arena **arena) {
    char *space = static_cast<char *>(allocate(LINE_CHUNK + CACHE_LINE - 8, arena));
    uintptr_t boundary = (reinterpret_cast<uintptr_t>(space) + CACHE_LINE - 1) & ~uintptr_t(CACHE_LINE - 1);
    char *p = reinterpret_cast<char *>(boundary);
    Arena *b = *arena;
    b->avail = p + LINE_CHUNK;
    b->line_avail = p + CACHE_LINE;
    b->line_limit = p + LINE_CHUNK;
    return p;
}

// The chain after the anchor moves to the free list last block first: the last block is
// the one the function's walks left last, so its lines are the likeliest to be in the cache
// still when the next function's records are made in it.
void release_arena(Arena **arena) {
    Arena *b = *arena;
    Arena *anchor = b->first;
    anchor->line_avail = anchor->line_limit = nullptr;
    if (b == anchor) return;
    for (Arena *f = anchor->next, *next; f; f = next) {
        next = f->next;
        f->next = free_blocks;
        free_blocks = f;
    }
    anchor->next = nullptr;
    *arena = anchor;
}
