// ident.h — the compiler's identifier table: every name the compiler knows.
//
// Owns: 1024 buckets of entries, the permanent entries (reserved words,
// efuns, simul_efuns) and the temporary entries of the current compile,
// together with the buffers that hold copied local names.  Entries are
// never freed one by one: free_unused_identifiers() drops all temporary
// ones at the end of a compile and resets the permanent ones that the
// compile gave a meaning to.  Nothing here raises error().
#pragma once

#include <cstdint>

// Bits of ident_hash_elem::token (the low 12 bits hold a reserved word's
// token number).
constexpr uint16_t IHE_RESWORD = 0x8000;
constexpr uint16_t IHE_EFUN = 0x4000;
constexpr uint16_t IHE_SIMUL = 0x2000;
constexpr uint16_t IHE_TOKEN_MASK = 0x0fff;

struct ident_meanings {
  int16_t local_num;
  int16_t global_num;
  int16_t efun_num;
  int16_t function_num;
  int16_t simul_num;
  int16_t class_num;
};

struct ident_hash_elem {
  const char *name;
  uint16_t token;
  // Number of meanings the name has now; for a reserved word its value
  // (type number or modifier bits).
  uint16_t sem_value;
  ident_hash_elem *next;        // bucket chain, most recently found first
  ident_hash_elem *next_dirty;  // permanent entries changed by this compile
  ident_meanings dn;
  uint8_t permanent;
  uint8_t dirty;
};

// Flags of find_or_add_ident.
constexpr int FOA_GLOBAL_SCOPE = 1;
constexpr int FOA_NEEDS_MALLOC = 2;

// Builds the permanent entries (reserved words, then the efun names).
// Once at driver start; calling it again rebuilds the table from scratch.
void init_identifiers();
// The entry for `name`, or null when the name has no meaning now and is not
// a reserved word.  A found entry moves to the front of its bucket.
ident_hash_elem *lookup_ident(const char *name);
// The entry for `name`, made (with no meaning) when absent.  Without
// FOA_NEEDS_MALLOC the caller's text is used as the name and must outlive
// the compile (scratch or program strings do).
ident_hash_elem *find_or_add_ident(const char *name, int flags);
// The same entry regardless of meaning, or null; no move to front.
ident_hash_elem *find_ident_raw(const char *name);
// A permanent entry (reserved words, efuns, simul_efuns); the name is copied.
ident_hash_elem *add_permanent_ident(const char *name);
// Ends a compile's use of the table (see above).
void free_unused_identifiers();

// Reserved word table, for the lexer and tests.
struct reserved_word {
  const char *word;
  int token;
  int value;
};
extern const reserved_word reswords[];
extern const int num_reswords;
