// stralloc.cpp — the shared string table and malloc'd strings.
#include "values/stralloc.h"

#include <cstdio>
#include <cstring>

#include "driver/xalloc.h"
#include "values/outbuf.h"
#include "values/small_copy.h"
#include "values/svalue.h"

int32_t num_distinct_strings = 0;
int32_t bytes_distinct_strings = 0;
int32_t overhead_bytes = 0;
int32_t allocd_strings = 0;
int32_t allocd_bytes = 0;
int32_t search_len = 0;
int32_t num_str_searches = 0;
int32_t max_string_length = 120;

namespace {

// Nominal header sizes of the reports (the 32-bit layout), not sizeof.
constexpr int32_t SHARED_OVERHEAD = 8;
constexpr int32_t MALLOC_OVERHEAD = 4;
constexpr int32_t CHAIN_HEAD_SIZE = 4;

struct shared_block {
  shared_block *next;
  string_header hdr;
  char text[1];
};
constexpr size_t SHARED_TEXT_OFFSET = offsetof(shared_block, text);
static_assert(SHARED_TEXT_OFFSET == sizeof(shared_block *) + sizeof(string_header));

inline shared_block *block_of(const char *s) {
  return reinterpret_cast<shared_block *>(const_cast<char *>(s) - SHARED_TEXT_OFFSET);
}

// The figure a string of `len` characters adds to the byte counters: its
// nominal 16-bit size field (65535 for anything longer) plus its NUL.
inline int32_t counted_bytes(size_t len) { return string_counted_bytes(len); }

shared_block **base_table = nullptr;
unsigned htable_size = 0;
unsigned htable_size_minus_one = 0;

// The permutation table of Pearson's 1990 paper on hashing variable-length
// text.  Stored as words; only the low byte is used.
const unsigned T[256] = {
    1,   87,  49,  12,  176, 178, 102, 166, 121, 193, 6,   84,  249, 230, 44,  163,
    14,  197, 213, 181, 161, 85,  218, 80,  64,  239, 24,  226, 236, 142, 38,  200,
    110, 177, 104, 103, 141, 253, 255, 50,  77,  101, 81,  18,  45,  96,  31,  222,
    25,  107, 190, 70,  86,  237, 240, 34,  72,  242, 20,  214, 244, 227, 149, 235,
    97,  234, 57,  22,  60,  250, 82,  175, 208, 5,   127, 199, 111, 62,  135, 248,
    174, 169, 211, 58,  66,  154, 106, 195, 245, 171, 17,  187, 182, 179, 0,   243,
    132, 56,  148, 75,  128, 133, 158, 100, 130, 126, 91,  13,  153, 246, 216, 219,
    119, 68,  223, 78,  83,  88,  201, 99,  122, 11,  92,  32,  136, 114, 52,  10,
    138, 30,  48,  183, 156, 35,  61,  26,  143, 74,  251, 94,  129, 162, 63,  152,
    170, 7,   115, 167, 241, 206, 3,   150, 55,  59,  151, 220, 90,  53,  23,  131,
    125, 173, 15,  238, 79,  95,  89,  16,  105, 137, 225, 224, 217, 160, 37,  123,
    118, 73,  2,   157, 46,  116, 9,   145, 134, 228, 207, 212, 202, 215, 69,  229,
    27,  188, 67,  124, 168, 252, 42,  4,   29,  108, 21,  247, 19,  205, 39,  203,
    233, 40,  186, 147, 198, 192, 155, 33,  164, 191, 98,  204, 165, 180, 117, 76,
    140, 36,  210, 172, 41,  54,  159, 8,   185, 232, 113, 196, 231, 47,  146, 120,
    51,  65,  28,  144, 254, 221, 93,  189, 194, 139, 112, 43,  71,  109, 184, 209,
};

// Finds the block for `text` (move-to-front on a hit); counts the search.
shared_block *lookup(const char *text, size_t len, unsigned idx) {
  num_str_searches++;
  shared_block *prev = nullptr;
  for (shared_block *b = base_table[idx]; b; prev = b, b = b->next) {
    search_len++;
    // The first and last characters first: texts made by a program (keys
    // "k1", "k2", ...) often share their length and first character, and
    // the table's chains are long when it holds more strings than chains.
    if (b->hdr.size == len && (len == 0 || (b->text[0] == text[0] && b->text[len - 1] == text[len - 1])) &&
        std::memcmp(b->text, text, len) == 0) {
      if (prev) {
        prev->next = b->next;
        b->next = base_table[idx];
        base_table[idx] = b;
      }
      return b;
    }
  }
  return nullptr;
}

// whashstr over a text of known length (which need not be NUL-terminated).
unsigned hash_n(const char *s, size_t len) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
  if (len == 0 || !*p) return 0;
  unsigned c = *p;
  unsigned h1 = T[c] & 0xff;
  unsigned h2 = (c + 1) & 0xff;
  size_t n = len < 20 ? len : 20;
  for (size_t i = 1; i < n && p[i]; i++) {
    h1 = T[h1 ^ p[i]] & 0xff;
    h2 = T[h2 ^ p[i]] & 0xff;
  }
  return (h1 << 8) | h2;
}

inline unsigned index_of(const char *text) { return whashstr(text, 20) & htable_size_minus_one; }

inline size_t cut_length(size_t len) {
  return (max_string_length >= 0 && len > static_cast<size_t>(max_string_length))
             ? static_cast<size_t>(max_string_length)
             : len;
}

}  // namespace

unsigned whashstr(const char *s, int maxn) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
  if (!*p) return 0;
  unsigned c = *p++;
  unsigned h1 = T[c] & 0xff;
  unsigned h2 = (c + 1) & 0xff;
  for (int n = 1; n < maxn && *p; n++, p++) {
    h1 = T[h1 ^ *p] & 0xff;
    h2 = T[h2 ^ *p] & 0xff;
  }
  return (h1 << 8) | h2;
}

void init_strings(int configured_size) {
  unsigned want = configured_size > 0 ? static_cast<unsigned>(configured_size) : 1u;
  if (want > (1u << 30)) want = 1u << 30;
  htable_size = 1;
  while (htable_size < want) htable_size <<= 1;
  htable_size_minus_one = htable_size - 1;
  base_table = static_cast<shared_block **>(xalloc(sizeof(shared_block *) * htable_size));
  std::memset(base_table, 0, sizeof(shared_block *) * htable_size);
  overhead_bytes += CHAIN_HEAD_SIZE * static_cast<int32_t>(htable_size);
}

char *findstring(const char *text) {
  if (!base_table) return nullptr;
  shared_block *b = lookup(text, std::strlen(text), index_of(text));
  return b ? b->text : nullptr;
}

char *make_shared_string_n(const char *text, size_t len) {
  len = cut_length(len);
  unsigned idx = hash_n(text, len) & htable_size_minus_one;
  shared_block *b = lookup(text, len, idx);
  if (b) {
    if (b->hdr.refs) b->hdr.refs++;
  } else {
    b = static_cast<shared_block *>(xalloc(SHARED_TEXT_OFFSET + len + 1));
    std::memcpy(b->text, text, len);
    b->text[len] = '\0';
    b->hdr.size = static_cast<uint32_t>(len);
    b->hdr.refs = 1;
    b->next = base_table[idx];
    base_table[idx] = b;
    num_distinct_strings++;
    bytes_distinct_strings += counted_bytes(len);
    overhead_bytes += SHARED_OVERHEAD;
  }
  allocd_strings++;
  allocd_bytes += counted_bytes(len);
  return b->text;
}

char *make_shared_string(const char *text) { return make_shared_string_n(text, std::strlen(text)); }

void deallocate_string(char *s) {
  shared_block *b = block_of(s);
  unsigned idx = index_of(s);
  for (shared_block **link = &base_table[idx]; *link; link = &(*link)->next) {
    if (*link == b) {
      *link = b->next;
      break;
    }
  }
  num_distinct_strings--;
  bytes_distinct_strings -= counted_bytes(b->hdr.size);
  overhead_bytes -= SHARED_OVERHEAD;
  xfree(b);
}

void free_string(char *s) {
  string_header *h = STR_HEADER(s);
  if (h->refs == 0) return;  // permanent
  allocd_strings--;
  allocd_bytes -= counted_bytes(h->size);
  if (--h->refs == 0) deallocate_string(s);
}

void make_string_permanent(char *s) { STR_HEADER(s)->refs = 0; }

// ---- malloc'd strings ----

namespace {

// extend_string's policy: a growing string gets at most MAX_STRING_SLACK
// bytes of room beyond its length; a string cut shorter gives its block's
// tail back when that is at least SHRINK_WASTE bytes.
constexpr size_t MAX_STRING_SLACK = 1 << 20;
constexpr size_t SHRINK_WASTE = 64;

inline string_header *malloc_block(size_t len) {
  return static_cast<string_header *>(xalloc(sizeof(string_header) + len + 1));
}

}  // namespace

char *int_new_string(size_t len) {
  string_header *h = malloc_block(len);
  h->size = static_cast<uint32_t>(len);
  h->refs = 1;
  num_distinct_strings++;
  bytes_distinct_strings += counted_bytes(len);
  overhead_bytes += MALLOC_OVERHEAD;
  allocd_strings++;
  allocd_bytes += counted_bytes(len);
  return reinterpret_cast<char *>(h + 1);
}

char *extend_string(char *s, size_t len) {
  string_header *h = STR_HEADER(s);
  int32_t old_bytes = counted_bytes(h->size);
  size_t need = sizeof(string_header) + len + 1;
  size_t room = xalloc_usable_size(h);
  if (need > room) {
    // Growing: ask for half as much again, so that a string built by
    // repeated appends is copied a logarithmic number of times.  The slack
    // is capped so that one large string cannot reserve much more than it
    // holds.
    size_t slack = need / 2 < MAX_STRING_SLACK ? need / 2 : MAX_STRING_SLACK;
    h = static_cast<string_header *>(xrealloc(h, need + slack));
  } else if (len < h->size && room - need >= SHRINK_WASTE) {
    // Cut to its final length (a finished text buffer): give the rest back.
    h = static_cast<string_header *>(xrealloc(h, need));
  }
  h->size = static_cast<uint32_t>(len);
  int32_t delta = counted_bytes(len) - old_bytes;
  allocd_bytes += delta;
  bytes_distinct_strings += delta;
  return reinterpret_cast<char *>(h + 1);
}

char *int_string_copy_n(const char *text, size_t len) {
  len = cut_length(len);
  char *s = int_new_string(len);
  copy_bytes(s, text, len);
  s[len] = '\0';
  return s;
}

char *int_string_copy(const char *text) { return int_string_copy_n(text, std::strlen(text)); }

char *int_string_unlink(char *s) {
  string_header *old = STR_HEADER(s);
  size_t len = old->size;
  old->refs--;
  string_header *h = malloc_block(len);
  h->size = static_cast<uint32_t>(len);
  h->refs = 1;
  char *copy = reinterpret_cast<char *>(h + 1);
  std::memcpy(copy, s, len + 1);
  // The caller's reference moves to the copy: the reference counters stay.
  num_distinct_strings++;
  bytes_distinct_strings += counted_bytes(len);
  overhead_bytes += MALLOC_OVERHEAD;
  return copy;
}

void free_malloced_string(char *s) {
  string_header *h = STR_HEADER(s);
  if (h->refs == 0) return;
  allocd_strings--;
  allocd_bytes -= counted_bytes(h->size);
  if (--h->refs > 0) return;
  num_distinct_strings--;
  bytes_distinct_strings -= counted_bytes(h->size);
  overhead_bytes -= MALLOC_OVERHEAD;
  xfree(h);
}

// ---- string values ----

size_t svalue_strlen(const svalue *v) {
  if (v->subtype & STRING_COUNTED) return COUNTED_STRLEN(v->u.string);
  return std::strlen(v->u.const_string);
}

void free_string_svalue(svalue *v) {
  if (!(v->subtype & STRING_COUNTED)) return;
  if (v->subtype & STRING_HASHED)
    free_string(v->u.string);
  else
    free_malloced_string(v->u.string);
}

void unlink_string_svalue(svalue *v) {
  switch (v->subtype) {
    case STRING_MALLOC:
      if (COUNTED_REFS(v->u.string) > 1) v->u.string = int_string_unlink(v->u.string);
      break;
    case STRING_SHARED: {
      char *copy = int_string_copy_n(v->u.string, COUNTED_STRLEN(v->u.string));
      free_string(v->u.string);
      v->u.string = copy;
      v->subtype = STRING_MALLOC;
      break;
    }
    default: {
      size_t len = std::strlen(v->u.const_string);
      char *copy = int_new_string(len);
      std::memcpy(copy, v->u.const_string, len + 1);
      v->u.string = copy;
      v->subtype = STRING_MALLOC;
      break;
    }
  }
}

char *int_alloc_cstring(const char *text) {
  size_t len = std::strlen(text);
  char *s = static_cast<char *>(xalloc(len + 1));
  std::memcpy(s, text, len + 1);
  return s;
}

void free_cstring(char *s) { xfree(s); }

int add_string_status(outbuffer_t *out, int verbose) {
  if (verbose == 1) {
    outbuf_add(out, "All strings:\n");
    outbuf_add(out, "-------------------------\t Strings    Bytes\n");
  }
  if (verbose != -1)
    outbuf_addv(out, "All strings:\t\t\t%7d %8d + %d overhead\n", num_distinct_strings,
                bytes_distinct_strings, overhead_bytes);
  if (verbose == 1) {
    outbuf_addv(out, "Total asked for\t\t\t%8d %8d\n", allocd_strings, allocd_bytes);
    long long ratio =
        allocd_bytes ? (static_cast<long long>(bytes_distinct_strings) + overhead_bytes) * 100 / allocd_bytes : 0;
    outbuf_addv(out, "Space actually required/total string bytes %lld%%\n", ratio);
    outbuf_addv(out, "Searches: %d    Average search length: %6.3f\n", num_str_searches,
                num_str_searches ? static_cast<double>(search_len) / num_str_searches : 0.0);
  }
  return bytes_distinct_strings + overhead_bytes;
}
