// stralloc.h — shared (interned) and malloc'd (private, counted) strings.
//
// Owns: the two counted string headers, the shared string table and its
// statistics.  Knows nothing of values beyond the string subtypes: the
// value-level helpers (free_string_svalue, unlink_string_svalue) live here
// because they only dispatch on the subtype.
//
// Layout.  Callers always hold the address of the first character.  In front
// of it lies the counted header {uint32 size, uint32 refs}; a shared string's
// block also carries its chain link in front of the header:
//   malloc'd: [size][refs] text NUL
//   shared:   [next][size][refs] text NUL
// Lengths and counts are 32-bit; a count of 0 marks a permanent string, which
// no reference ever changes.  Only driver constants are made permanent: a
// count never wraps into 0.
//
// Reported figures keep the nominal 32-bit layout (4 bytes of header for a
// malloc'd string, 8 for a shared one; a string of 65535 or more characters
// counts 65536 bytes) so status reports read as they always have.
//
// Invariant: a Marl string never contains a NUL byte.
//
// None of these calls raises error(); allocation goes through xalloc, which
// never returns null.
#pragma once

#include <cstdint>
#include <cstddef>

struct svalue;
struct outbuffer_t;

struct string_header {
  uint32_t size;
  uint32_t refs;
};

inline string_header *STR_HEADER(const char *s) {
  return reinterpret_cast<string_header *>(const_cast<char *>(s)) - 1;
}
inline uint32_t COUNTED_STRLEN(const char *s) { return STR_HEADER(s)->size; }
inline uint32_t COUNTED_REFS(const char *s) { return STR_HEADER(s)->refs; }

// Statistics (always kept).
extern int32_t num_distinct_strings;
extern int32_t bytes_distinct_strings;
extern int32_t overhead_bytes;
extern int32_t allocd_strings;
extern int32_t allocd_bytes;
extern int32_t search_len;
extern int32_t num_str_searches;

// The configured "maximum string length"; 120 until the configuration has
// been read.  Shared and copied strings are cut to it.
extern int32_t max_string_length;

// What the statistics charge for a counted string of `len` characters.
inline int32_t string_counted_bytes(size_t len) {
  return static_cast<int32_t>(len >= 65535 ? 65536 : len + 1);
}

// ---- the shared string table ----

// Sizes the table from the configured "hash table size" (at least 1, rounded
// up to a power of two).  Called once, after the configuration is read.
void init_strings(int configured_size);
// The Pearson hash over at most `maxn` characters (0..65535).
unsigned whashstr(const char *s, int maxn);

// Returns the shared copy of `text` with one more reference (refed).
char *make_shared_string(const char *text);
// Same for a text of known length (no NUL inside).
char *make_shared_string_n(const char *text, size_t len);
// The shared copy if present, without a reference; null otherwise.  Moves a
// found block to the front of its chain.
char *findstring(const char *text);
// Adds a reference to a counted string (shared or malloc'd); returns `s`.
// Inline: the dispatch loop pushes every program string through it.
inline char *ref_string(char *s) {
  string_header *h = STR_HEADER(s);
  if (h->refs) h->refs++;
  allocd_strings++;
  allocd_bytes += string_counted_bytes(h->size);
  return s;
}
// Drops a reference to a counted string (shared or malloc'd) when it is not
// the last one and the string is not permanent, as free_string and
// free_malloced_string would, and returns true; returns false, changing
// nothing, when the caller must go the full way.  Inline for the dispatch
// loop, which releases call_other's names through it.
inline bool release_string_if_not_last(char *s) {
  string_header *h = STR_HEADER(s);
  if (h->refs <= 1) return false;
  h->refs--;
  allocd_strings--;
  allocd_bytes -= string_counted_bytes(h->size);
  return true;
}
// Drops a reference to a shared string, freeing it at the last one.
void free_string(char *s);
// Unlinks and frees a shared string whose count has already reached 0.
void deallocate_string(char *s);
// Makes a counted string permanent: its count becomes 0 and it is never freed.
// Only for strings the driver itself keeps for the life of the process.
void make_string_permanent(char *s);
// Appends the statistics report; returns bytes_distinct_strings + overhead.
int add_string_status(outbuffer_t *out, int verbose);

// ---- malloc'd strings ----

// An uninitialised malloc'd string of `len` characters with refs 1; the
// caller writes the text and the NUL.
char *int_new_string(size_t len);
// Resizes a malloc'd string to hold `len` characters (may move); refs
// unchanged; no NUL written.  Growing leaves room for more (up to half as
// much again, capped at 1 MiB), so repeated appends mostly stay in place;
// cutting a string shorter gives a sizeable tail back.
char *extend_string(char *s, size_t len);
// A new malloc'd copy of `text`, cut to max_string_length.
char *int_string_copy(const char *text);
char *int_string_copy_n(const char *text, size_t len);
// For a malloc'd string with more than one reference: drops one and returns
// a private copy (refs 1) that the caller may change.
char *int_string_unlink(char *s);
// Drops a reference to a malloc'd string, freeing it at the last one.
void free_malloced_string(char *s);

// ---- string values ----

// Length of any string value's text (counted strings read the header).
size_t svalue_strlen(const svalue *v);
// Drops the reference a string value holds (nothing for a constant).
void free_string_svalue(svalue *v);
// Makes a string value privately writable; its subtype becomes malloc'd.
void unlink_string_svalue(svalue *v);

// An uncounted heap copy (no header) for driver-internal text; free with
// free_cstring.
char *int_alloc_cstring(const char *text);
void free_cstring(char *s);
