// string_efuns.cpp — case changes, comparison, search, replacement and
// repetition of strings.
//
// Results are new malloc'd strings, or the argument itself when nothing
// changes.  A routine that changes its argument in place makes it private
// first (unlink_string_svalue), so other holders never see the change.
// Sizes are computed in 64 bits and checked against the maximum string
// length before anything is allocated.
#include <cstdint>
#include <cstring>

#include "efuns/efun.h"
#include "efuns/efun_args.h"
#include "efuns/efun_table.h"
#include "efuns/text_search.h"
#include "interpreter/error.h"
#include "values/stack.h"
#include "values/stralloc.h"

using namespace efun_args;

namespace {

// Changes every byte for which `test` holds by `delta`; leaves the value
// untouched (no copy) when there is none.
template <bool (*test)(unsigned char)>
void change_case(svalue *s, int delta) {
  size_t len = svalue_strlen(s);
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s->u.const_string);
  size_t i = 0;
  while (i < len && !test(p[i])) i++;
  if (i == len) return;
  unlink_string_svalue(s);
  unsigned char *w = reinterpret_cast<unsigned char *>(s->u.string);
  for (; i < len; i++)
    if (test(w[i])) w[i] = static_cast<unsigned char>(w[i] + delta);
}

}  // namespace

EFUN(capitalize) {
  svalue *s = sp;
  unsigned char c = static_cast<unsigned char>(s->u.const_string[0]);
  if (!is_lower(c)) return;  // also the empty string
  unlink_string_svalue(s);
  s->u.string[0] = static_cast<char>(c - 32);
}

EFUN(lower_case) { change_case<is_upper>(sp, 32); }

EFUN(upper_case) { change_case<is_lower>(sp, -32); }

EFUN(strcmp) {
  int r = std::strcmp(sp[-1].u.const_string, sp->u.const_string);
  pop_stack();
  put_number(sp, r);
}

// strsrch(s, x, reverse): x is a string or one character given as an integer
// (0 gives the empty string, which is never found).
EFUN(strsrch) {
  svalue *arg = first();
  int reverse = st_num_arg >= 3 ? arg[2].u.number : 0;
  const char *text = arg[0].u.const_string;
  size_t tlen = svalue_strlen(&arg[0]);
  char one[2] = {0, 0};
  const char *pat;
  size_t plen;
  if (arg[1].type == T_INT) {
    one[0] = static_cast<char>(arg[1].u.number);
    pat = one;
    plen = one[0] ? 1 : 0;
  } else {
    pat = arg[1].u.const_string;
    plen = svalue_strlen(&arg[1]);
  }
  int32_t result = -1;
  if (plen > 0 && plen <= tlen) {
    if (!reverse) {
      const char *hit = plen == 1 ? static_cast<const char *>(std::memchr(text, pat[0], tlen))
                                  : horspool_search(pat, plen).find(text, tlen);
      if (hit) result = static_cast<int32_t>(hit - text);
    } else {
      for (size_t i = tlen - plen + 1; i-- > 0;) {
        if (text[i] == pat[0] && std::memcmp(text + i + 1, pat + 1, plen - 1) == 0) {
          result = static_cast<int32_t>(i);
          break;
        }
      }
    }
  }
  drop_rest();
  put_number(sp, result);
}

// replace_string(s, pattern, replacement [, first [, last]]).
EFUN(replace_string) {
  if (st_num_arg > 5) error("Too many args to replace_string.\n");
  svalue *arg = first();
  int32_t first_k = 0, last_k = 0;
  if (st_num_arg >= 4) {
    require_int(&arg[3], 4, EF_replace_string);
    if (st_num_arg == 5) {
      require_int(&arg[4], 5, EF_replace_string);
      first_k = arg[3].u.number;
      last_k = arg[4].u.number;
    } else {
      last_k = arg[3].u.number;
    }
  }
  if (last_k == 0) last_k = max_string_length;

  const size_t plen = svalue_strlen(&arg[1]);
  if (last_k < first_k || plen == 0) {
    drop_rest();
    return;
  }
  const char *text = arg[0].u.const_string;
  const size_t tlen = svalue_strlen(&arg[0]);
  const char *rep = arg[2].u.const_string;
  const size_t rlen = svalue_strlen(&arg[2]);
  horspool_search search(arg[1].u.const_string, plen);

  // First pass: how many occurrences are replaced, and where the last
  // replaced one ends.  Occurrences never overlap; numbering starts at 1.
  int64_t replaced = 0;
  {
    const char *p = text;
    size_t left = tlen;
    for (int64_t k = 1; k <= last_k; k++) {
      const char *hit = search.find(p, left);
      if (!hit) break;
      if (k >= first_k) replaced++;
      left -= static_cast<size_t>(hit - p) + plen;
      p = hit + plen;
    }
  }
  if (replaced == 0) {
    drop_rest();
    return;
  }
  const int64_t new_len =
      static_cast<int64_t>(tlen) + replaced * (static_cast<int64_t>(rlen) - static_cast<int64_t>(plen));
  if (rlen > plen && new_len >= max_string_length) {
    // Too long for a string: the undefined zero, not an error.
    drop_rest();
    put_undefined(sp);
    return;
  }

  char *out = int_new_string(static_cast<size_t>(new_len));
  char *w = out;
  const char *p = text;
  size_t left = tlen;
  int64_t done = 0;
  for (int64_t k = 1; done < replaced; k++) {
    const char *hit = search.find(p, left);  // found again: same search, same text
    size_t skip = static_cast<size_t>(hit - p) + plen;
    if (k >= first_k) {
      std::memcpy(w, p, static_cast<size_t>(hit - p));
      w += hit - p;
      std::memcpy(w, rep, rlen);
      w += rlen;
      done++;
    } else {
      std::memcpy(w, p, skip);
      w += skip;
    }
    left -= skip;
    p += skip;
  }
  std::memcpy(w, p, left);
  w[left] = '\0';
  drop_rest();
  put_malloced_string(sp, out);
}

// repeat_string(s, n): a result longer than the maximum string length is cut
// to the whole copies that fit.
EFUN(repeat_string) {
  svalue *arg = first();
  int32_t n = arg[1].u.number;
  pop_stack();
  if (n <= 0) {
    put_constant_string(sp, "");
    return;
  }
  const size_t len = svalue_strlen(sp);
  if (len == 0 || n == 1) return;
  int64_t copies = n;
  if (static_cast<int64_t>(len) * copies > max_string_length)
    copies = max_string_length > 0 ? max_string_length / static_cast<int64_t>(len) : 0;
  if (copies <= 0) {
    put_constant_string(sp, "");
    return;
  }
  if (copies == 1) return;
  const size_t total = len * static_cast<size_t>(copies);
  char *out = int_new_string(total);
  const char *src = sp->u.const_string;
  for (int64_t i = 0; i < copies; i++) std::memcpy(out + i * len, src, len);
  out[total] = '\0';
  put_malloced_string(sp, out);
}
