// bits.cpp — bit strings: 6 bits per character, stored as the character's
// code minus 32 (a space holds no bits; codes 32 to 95 are valid).  Bit n is
// bit n % 6 of character n / 6.  The highest bit number allowed is the
// configured "maximum bits in a bitfield".
#include <cstdint>
#include <cstring>

#include "driver/config.h"
#include "efuns/efun.h"
#include "efuns/efun_args.h"
#include "interpreter/error.h"
#include "values/stack.h"
#include "values/stralloc.h"

using namespace efun_args;

namespace {

// The 6-bit pattern a character holds; outside 0..63 for an illegal one.
inline int pattern_of(char c) { return static_cast<unsigned char>(c) - ' '; }

}  // namespace

EFUN(set_bit) {
  svalue *s = sp - 1;
  const int32_t bit = sp->u.number;
  if (bit > config_int[CFG_MAX_BITFIELD_BITS])
    error("set_bit() bit requested: %d > maximum bits: %d\n", bit, config_int[CFG_MAX_BITFIELD_BITS]);
  if (bit < 0) error("Bad argument 2 (negative) to set_bit().\n");
  const size_t ind = static_cast<size_t>(bit / 6);
  const size_t len = svalue_strlen(s);
  if (ind < len) {
    int v = pattern_of(s->u.const_string[ind]);
    if (v < 0 || v > 63) error("Illegal bit pattern in set_bit character %d\n", static_cast<int>(ind));
  }
  // A new string long enough to hold the bit; new characters are spaces.
  const size_t new_len = ind < len ? len : ind + 1;
  char *out = int_new_string(new_len);
  std::memcpy(out, s->u.const_string, len);
  std::memset(out + len, ' ', new_len - len);
  out[new_len] = '\0';
  out[ind] = static_cast<char>(' ' + (pattern_of(out[ind]) | (1 << (bit % 6))));
  pop_stack();
  put_malloced_string(sp, out);
}

EFUN(clear_bit) {
  svalue *s = sp - 1;
  const int32_t bit = sp->u.number;
  if (bit > config_int[CFG_MAX_BITFIELD_BITS])
    error("clear_bit() bit requested : %d > maximum bits: %d\n", bit, config_int[CFG_MAX_BITFIELD_BITS]);
  if (bit < 0) error("Bad argument 2 (negative) to clear_bit().\n");
  const size_t ind = static_cast<size_t>(bit / 6);
  const size_t len = svalue_strlen(s);
  if (ind >= len) {  // the bit is not set: the string as it is
    pop_stack();
    return;
  }
  int v = pattern_of(s->u.const_string[ind]);
  if (v < 0 || v > 63) error("Illegal bit pattern in clear_bit character %d\n", static_cast<int>(ind));
  pop_stack();
  unlink_string_svalue(sp);
  sp->u.string[ind] = static_cast<char>(' ' + (v & ~(1 << (bit % 6))));
}

EFUN(test_bit) {
  const int32_t bit = sp->u.number;
  svalue *s = sp - 1;
  const size_t len = svalue_strlen(s);
  // A bit number of -6 or below names a character before the start: that
  // counts as beyond the end, like any other missing character.
  const int32_t ind = bit / 6;
  int result = 0;
  if (ind >= 0 && static_cast<size_t>(ind) < len) {
    if (bit < 0) error("Bad argument 2 (negative) to test_bit().\n");
    result = (pattern_of(s->u.const_string[ind]) >> (bit % 6)) & 1;
  }
  pop_stack();
  put_number(sp, result);
}

EFUN(next_bit) {
  const int32_t after = sp->u.number;
  svalue *s = sp - 1;
  const int64_t len = static_cast<int64_t>(svalue_strlen(s));
  const char *text = s->u.const_string;
  int64_t bit = after <= 0 ? 0 : static_cast<int64_t>(after) + 1;
  int32_t result = -1;
  if (after / 6 < len) {
    for (; bit / 6 < len; bit++) {
      if ((pattern_of(text[bit / 6]) >> (bit % 6)) & 1) {
        result = static_cast<int32_t>(bit);
        break;
      }
    }
  }
  pop_stack();
  put_number(sp, result);
}
