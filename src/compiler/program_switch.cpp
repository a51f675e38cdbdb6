// program_switch.cpp — the keys of string switch tables.
//
// A string switch instruction is: F_SWITCH, type byte, u16 table start,
// u16 table end, u16 default (offsets in the code).  Its table holds 6-byte
// entries {32-bit key, u16 address}, sorted by key as an unsigned number.
#include <algorithm>
#include <cstring>

#include "compiler/program.h"
#include "interpreter/instrs.h"

namespace {

inline uint32_t key_at(const unsigned char *e) { return static_cast<uint32_t>(load_i32(e)); }
inline void set_key(unsigned char *e, uint32_t k) { store_i32(e, static_cast<int32_t>(k)); }

// The table of a well-formed string switch at `pc`, or null.
unsigned char *string_table_of(program_t *p, uint32_t pc, int *entries) {
  unsigned char *code = program_code(p);
  if (!code || pc + 8 > p->code_size || code[pc] != F_SWITCH) return nullptr;
  uint8_t type = code[pc + 1];
  // Direct (0xFE) and integer tables (high nibble 0xF) hold no strings.
  if (type == SWITCH_DIRECT || (type & 0xF0) == 0xF0 || (type & 0x0F) != 0x0F) return nullptr;
  uint32_t start = load_u16(code + pc + 2), end = load_u16(code + pc + 4);
  if (start < pc + 8 || end < start || end > p->code_size || (end - start) % SWITCH_ENTRY_SIZE) return nullptr;
  *entries = static_cast<int>((end - start) / SWITCH_ENTRY_SIZE);
  return code + start;
}

}  // namespace

bool string_switch_keys_to_indices(program_t *p, uint32_t pc) {
  int n;
  unsigned char *t = string_table_of(p, pc, &n);
  if (!t) return false;
  const uint32_t *strs = program_strings(p);
  // Check every key before changing any.
  for (int i = 0; i < n; i++) {
    uint32_t k = key_at(t + i * SWITCH_ENTRY_SIZE);
    if (k && std::find(strs, strs + p->num_strings, k) == strs + p->num_strings) return false;
  }
  for (int i = 0; i < n; i++) {
    unsigned char *e = t + i * SWITCH_ENTRY_SIZE;
    uint32_t k = key_at(e);
    set_key(e, k ? static_cast<uint32_t>(std::find(strs, strs + p->num_strings, k) - strs) : 0xFFFFFFFFu);
  }
  return true;
}

bool string_switch_keys_to_ids(program_t *p, uint32_t pc) {
  int n;
  unsigned char *t = string_table_of(p, pc, &n);
  if (!t) return false;
  for (int i = 0; i < n; i++) {
    uint32_t k = key_at(t + i * SWITCH_ENTRY_SIZE);
    if (k != 0xFFFFFFFFu && k >= p->num_strings) return false;
  }
  const uint32_t *strs = program_strings(p);
  for (int i = 0; i < n; i++) {
    unsigned char *e = t + i * SWITCH_ENTRY_SIZE;
    uint32_t k = key_at(e);
    set_key(e, k == 0xFFFFFFFFu ? 0 : strs[k]);
  }
  // Ids differ from run to run: sort again (insertion sort, in place on the
  // unaligned entries; tables are small).
  for (int i = 1; i < n; i++) {
    unsigned char cur[SWITCH_ENTRY_SIZE];
    std::memcpy(cur, t + i * SWITCH_ENTRY_SIZE, SWITCH_ENTRY_SIZE);
    int j = i;
    while (j > 0 && key_at(t + (j - 1) * SWITCH_ENTRY_SIZE) > key_at(cur)) {
      std::memcpy(t + j * SWITCH_ENTRY_SIZE, t + (j - 1) * SWITCH_ENTRY_SIZE, SWITCH_ENTRY_SIZE);
      j--;
    }
    std::memcpy(t + j * SWITCH_ENTRY_SIZE, cur, SWITCH_ENTRY_SIZE);
  }
  return true;
}

int string_switch_lookup(const unsigned char *table, int entries, uint32_t key) {
  int lo = 0, hi = entries - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    uint32_t k = key_at(table + mid * SWITCH_ENTRY_SIZE);
    if (k == key) return load_u16(table + mid * SWITCH_ENTRY_SIZE + 4);
    if (k < key)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}
