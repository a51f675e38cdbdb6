// switch.cpp — finding the case of a switch in its table.
//
// Tables lie in the program's code (little-endian, unaligned):
//   direct (type 0xFE): one 16-bit case address per value from the minimum
//     upwards, then the signed 32-bit minimum; address 0 means "no case";
//   sorted (any other type): 6-byte entries {32-bit key, 16-bit address},
//     ascending by key.  Integer tables (high nibble 0xF) have signed keys
//     and may hold ranges: a lower bound entry with address 1 followed by
//     the upper bound with the case's address.  An upper bound with address
//     0 closes a dense sub-range: the lower bound's address then locates a
//     table of 16-bit case addresses, one per value of the range.  String
//     tables (low nibble 0xF) are keyed by string id, 0 standing for the
//     integer label 0.
// The search probes entry 2^k - 1 first and halves its step each time, k
// being the type byte's low nibble (integer) or high nibble (string), so a
// table of fewer than 2^(k+1) entries is covered in k + 1 probes; probes
// past the table's end count as "too large".
#include "compiler/string_ids.h"
#include "driver/debug.h"
#include "interpreter/bad_argument.h"
#include "interpreter/instrs.h"
#include "interpreter/operators.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

constexpr uint16_t RANGE_LOWER = 1;  // address of a range's lower bound entry
constexpr uint16_t DENSE_UPPER = 0;  // address of a dense sub-range's upper bound
constexpr int ENTRY = 6;

inline uint16_t read16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t read32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

struct sorted_table {
  const unsigned char *code;
  const unsigned char *entries;
  int64_t count;
  bool signed_keys;

  int64_t key(int64_t i) const {
    uint32_t raw = read32(entries + ENTRY * i);
    return signed_keys ? static_cast<int64_t>(static_cast<int32_t>(raw)) : static_cast<int64_t>(raw);
  }
  uint16_t address(int64_t i) const { return read16(entries + ENTRY * i + 4); }
  // The case of `value` in the dense sub-range that starts at entry `lower`.
  uint16_t dense(int64_t lower, int64_t value) const {
    return read16(code + address(lower) + 2 * (value - key(lower)));
  }
};

// Case address for `value`, or 0 for none.
uint16_t search(const sorted_table &t, int k, int64_t value) {
  int64_t pos = (int64_t{1} << k) - 1;
  int64_t step = int64_t{1} << k;
  int64_t below = -1, above = -1;  // closest entries seen on either side
  for (;;) {
    step >>= 1;
    if (pos < t.count) {
      int64_t key = t.key(pos);
      if (key == value) {
        // An exact match on a bound of a range takes the range's case.
        if (pos + 1 < t.count && t.address(pos + 1) == DENSE_UPPER) return t.dense(pos, value);
        uint16_t a = t.address(pos);
        if (a == RANGE_LOWER) return pos + 1 < t.count ? t.address(pos + 1) : 0;
        if (a == DENSE_UPPER && pos > 0) return t.dense(pos - 1, value);
        return a;
      }
      if (value < key) {
        above = pos;
        pos -= step;
      } else {
        below = pos;
        pos += step;
      }
    } else {
      pos -= step;
    }
    if (step == 0) break;
  }
  // Between two adjacent entries: a match only inside a range.
  if (above < 1 || below != above - 1) return 0;
  if (t.address(above) == DENSE_UPPER) return t.dense(below, value);
  if (t.address(below) == RANGE_LOWER) return t.address(above);
  return 0;
}

}  // namespace

uint32_t do_switch(const unsigned char *code, uint8_t type, uint16_t table, uint16_t end,
                   uint16_t deflt) {
  bool int_switch = (type & 0xF0) == 0xF0;
  int64_t value;
  if (int_switch) {
    if (sp->type != T_INT) bad_argument(sp, T_INT, 1, F_SWITCH);
    value = sp->u.number;
    --sp;
  } else if (sp->type == T_INT && sp->u.number == 0) {
    value = 0;
    --sp;
  } else if (sp->type == T_STRING) {
    // Labels are shared strings: a text the shared table does not hold
    // cannot be one, and neither can a string that has no id.
    uint32_t id = sp->subtype == STRING_SHARED ? find_string_id(sp->u.string)
                                               : find_string_id_text(sp->u.const_string);
    pop_stack();
    if (id == 0) return deflt;
    value = id;
  } else {
    bad_argument(sp, T_STRING, 1, F_SWITCH);
  }

  if (type == SWITCH_DIRECT) {
    int64_t slots = (static_cast<int64_t>(end) - table - 4) / 2;
    if (slots < 0) return deflt;
    int64_t min = static_cast<int32_t>(read32(code + end - 4));
    int64_t i = value - min;
    if (i < 0 || i >= slots) return deflt;
    uint16_t a = read16(code + table + 2 * i);
    return a ? a : deflt;
  }

  int k = int_switch ? (type & 0x0F) : (type >> 4);
  if (k == 15) fatal("unsupported switch table format.\n");
  sorted_table t{code, code + table, (static_cast<int64_t>(end) - table) / ENTRY, int_switch};
  if (t.count <= 0) return deflt;
  uint16_t a = search(t, k, value);
  return a ? a : deflt;
}
