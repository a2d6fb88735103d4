// The string table: every identifier and name is interned once, so equal strings are the
// same pointer and are compared and hashed by address everywhere else. Numerals 0 to 99 are
// prebuilt and never touch the table.
#include "compiler.h"

#include <cstring>

struct StringEntry {
    const char *text;
    int32_t length;
    uint32_t hash;          // the whole hash: most entries of a bucket differ in it
    StringEntry *next;      // next entry of the same bucket
};

// Generated names (labels, operands) are many: a large unit interns hundreds of thousands.
// The table doubles its buckets whenever it holds more entries than buckets, so chains stay
// short, and an entry's bytes are compared only when its hash matches.
enum { FIRST_BUCKETS = 65536 };
static StringEntry *first_buckets[FIRST_BUCKETS];
static StringEntry **buckets = first_buckets;
static uint32_t bucket_mask = FIRST_BUCKETS - 1;
static uint32_t entry_count;

// the current chunk of string space
static char *next_free, *space_limit;

// the prebuilt numerals "0" to "99", each with room up to eight bytes like every stored text
static char numerals[100][8];
static bool numerals_ready;

static void init_tables() {
    for (int i = 0; i < 100; i++) {
        if (i < 10) {
            numerals[i][0] = char('0' + i);
        } else {
            numerals[i][0] = char('0' + i / 10);
            numerals[i][1] = char('0' + i % 10);
        }
    }
    numerals_ready = true;
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Each stored text is preceded by its length, so texts holding NUL bytes keep their size, and
// is followed by room up to a multiple of eight bytes, so it can be compared in groups.
static char *store_text(const char *s, int n) {
    size_t need = sizeof(int32_t) + ((size_t(n) + 8) & ~size_t(7));
    if (!next_free || next_free + need >= space_limit) {
        size_t size = ((need + 7) & ~size_t(7)) + 4096;
        next_free = static_cast<char *>(allocate(size, &permanent_arena));
        space_limit = next_free + size;
    }
    int32_t length = n;
    memcpy(next_free, &length, sizeof length);
    char *copy = next_free + sizeof length;
    memcpy(copy, s, size_t(n));
    copy[n] = '\0';
    next_free += need;
    return copy;
}

int interned_length(const char *s) {
    const char *numeral_space = &numerals[0][0];
    if (s >= numeral_space && s < numeral_space + sizeof numerals) return int(strlen(s));
    int32_t length;
    memcpy(&length, s - sizeof length, sizeof length);
    return length;
}


// The last r bytes of a text, 1 to 7 of them, as a zero-padded group, reading only those bytes:
// two loads of four bytes that overlap, or single bytes.
static uint64_t short_group(const char *s, int r) {
    auto byte = [&](int i) { return uint64_t(static_cast<unsigned char>(s[i])) << (8 * i); };
    if (r < 4) return byte(0) | byte(r / 2) | byte(r - 1);
    uint32_t a, b;
    memcpy(&a, s, 4);
    memcpy(&b, s + r - 4, 4);
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) {
        a = __builtin_bswap32(a);
        b = __builtin_bswap32(b);
    }
    return uint64_t(a) | uint64_t(b) << (8 * (r - 4));
}

// Decimal numerals of up to nine digits without a leading zero hash by their value, so that
// the labels a unit makes one after another land in neighbouring buckets rather than all over
// a large table. The salt sits in the high half, which the bucket folds onto the low half.
static uint32_t numeral_hash(uint32_t value) { return value ^ 0x9e370000u; }

// The numeral's value when the text is such a numeral; -1 otherwise.
static int64_t numeral_value(const char *s, int n) {
    if (n < 1 || n > 9 || s[0] < '1' || s[0] > '9') return -1;
    int64_t value = 0;
    for (int i = 0; i < n; i++) {
        if (!is_digit(s[i])) return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

uint32_t text_hash(const char *s, int n) {
    if (n > 0 && is_digit(s[0])) {
        int64_t value = numeral_value(s, n);
        if (value >= 0) return numeral_hash(uint32_t(value));
    }
    uint64_t h = uint64_t(n);
    int i = 0;
    for (; i + 8 <= n; i += 8) h = hash_group(h, load_group(s + i));
    if (i < n) {
        // the last group: for a text of eight bytes or more, its last eight shifted down
        int r = n - i;
        h = hash_group(h, n >= 8 ? load_group(s + n - 8) >> (8 * (8 - r)) : short_group(s, r));
    }
    return hash_end(h);
}

static StringEntry **bucket_of(uint32_t h) { return &buckets[(h ^ h >> 16) & bucket_mask]; }

// Twice the buckets, each entry moved by its stored hash. The old buckets stay in the
// permanent arena, which at most doubles the space the buckets take.
static void grow_table() {
    uint32_t old_mask = bucket_mask;
    StringEntry **old = buckets;
    size_t count = size_t(old_mask) * 2 + 2;
    auto *grown = static_cast<StringEntry **>(allocate(count * sizeof(StringEntry *), &permanent_arena));
    memset(grown, 0, count * sizeof(StringEntry *));
    buckets = grown;
    bucket_mask = uint32_t(count - 1);
    for (uint32_t i = 0; i <= old_mask; i++) {
        for (StringEntry *e = old[i], *next; e; e = next) {
            next = e->next;
            StringEntry **bucket = bucket_of(e->hash);
            e->next = *bucket;
            *bucket = e;
        }
    }
}

// out of line, so that the lookups that find their text need no saved registers
[[gnu::noinline]] static const char *add_entry(StringEntry **bucket, const char *s, int n, uint32_t h) {
    StringEntry *e = static_cast<StringEntry *>(allocate(sizeof(StringEntry), &permanent_arena));
    *e = {store_text(s, n), n, h, *bucket};
    *bucket = e;
    if (++entry_count > bucket_mask) grow_table();
    return e->text;
}

static const char *intern_hashed(const char *s, int n, uint32_t h) {
    if (n <= 2) {
        if (!numerals_ready) init_tables();
        if (n == 1 && is_digit(s[0])) return numerals[s[0] - '0'];
        if (n == 2 && is_digit(s[0]) && is_digit(s[1]) && s[0] != '0') return numerals[(s[0] - '0') * 10 + s[1] - '0'];
    }
    StringEntry **bucket = bucket_of(h);
    for (StringEntry *e = *bucket; e; e = e->next)
        if (e->hash == h && e->length == n && memcmp(e->text, s, size_t(n)) == 0) return e->text;
    return add_entry(bucket, s, n, h);
}

// Both texts have room for whole groups: a stored text by store_text, a word by its buffer.
static inline uint64_t first_bytes(int n) { return ~0ull >> (8 * (8 - n)); }

static bool same_groups(const char *stored, const unsigned char *s, int n) {
    if (n <= 8) return ((load_group(stored) ^ load_group(s)) & first_bytes(n)) == 0;
    if (n <= 16)
        return load_group(stored) == load_group(s) &&
               ((load_group(stored + 8) ^ load_group(s + 8)) & first_bytes(n - 8)) == 0;
    int i = 0;
    for (; i + 8 <= n; i += 8)
        if (load_group(stored + i) != load_group(s + i)) return false;
    return i == n || ((load_group(stored + i) ^ load_group(s + i)) & first_bytes(n - i)) == 0;
}

const char *intern_word(const unsigned char *s, int n, uint32_t h) {
    StringEntry **bucket = bucket_of(h);
    for (StringEntry *e = *bucket; e; e = e->next)
        if (e->hash == h && e->length == n && same_groups(e->text, s, n)) return e->text;
    return add_entry(bucket, reinterpret_cast<const char *>(s), n, h);
}

const char *intern_text(const char *s, int n) {
    if (!s) internal_error("..\\..\\c\\string", "assertion failure at line %d\n", 142);
    return intern_hashed(s, n, text_hash(s, n));
}

const char *intern_string(const char *s) { return intern_text(s, s ? int(strlen(s)) : 0); }

const char *intern_number(int n) {
    if (!numerals_ready) init_tables();
    if (n >= 0 && n <= 99) return numerals[n];
    char buf[16], *p = buf + sizeof buf;
    unsigned m = n < 0 ? 0u - unsigned(n) : unsigned(n);
    do *--p = char('0' + m % 10); while (m /= 10);
    int length = int(buf + sizeof buf - p);
    if (n > 0 && length <= 9) return intern_hashed(p, length, numeral_hash(unsigned(n)));
    if (n < 0) *--p = '-';
    return intern_text(p, int(buf + sizeof buf - p));
}
