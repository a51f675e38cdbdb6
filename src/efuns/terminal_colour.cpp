// terminal_colour.cpp — the terminal_colour efun: "%^"-marked pieces that
// are string keys of the codes mapping become the mapping's string values,
// and the text is optionally word-wrapped with an indent (colour_layout.h).
//
// A wrap width of 0 or below means no wrapping; a width of 1 counts as 2, so
// a line always has room for at least one character besides the indent, and
// the indent is never negative.
#include <cstring>

#include "driver/xalloc.h"
#include "efuns/colour_layout.h"
#include "efuns/efun.h"
#include "efuns/efun_args.h"
#include "efuns/efun_table.h"
#include "values/mapping.h"
#include "values/stack.h"
#include "values/stralloc.h"

using namespace efun_args;

namespace {

// Pieces looked up as string keys of a mapping.  A piece without a shared
// copy cannot be a key, so no shared string is ever made for a lookup.
class mapping_codes final : public colour_lookup {
 public:
  explicit mapping_codes(const mapping_t *m) : m_(m) {}
  ~mapping_codes() { xfree(scratch_); }
  mapping_codes(const mapping_codes &) = delete;
  mapping_codes &operator=(const mapping_codes &) = delete;

  const char *find(const char *piece, size_t len, size_t *code_len) override {
    if (len + 1 > cap_) {
      cap_ = len + 1;
      scratch_ = static_cast<char *>(xrealloc(scratch_, cap_));
    }
    std::memcpy(scratch_, piece, len);
    scratch_[len] = '\0';
    const svalue *v = find_string_in_mapping(m_, scratch_);
    if (v->type != T_STRING) return nullptr;
    *code_len = svalue_strlen(v);
    return v->u.const_string;  // held by the mapping, which the stack holds
  }

 private:
  const mapping_t *m_;
  char *scratch_ = nullptr;
  size_t cap_ = 0;
};

}  // namespace

// terminal_colour(s, codes [, wrap [, indent]])
EFUN(terminal_colour) {
  svalue *arg = first();
  int wrap = 0, indent = 0;
  // With four arguments only the first two have been checked.
  if (st_num_arg >= 3) {
    require_int(&arg[2], 3, EF_terminal_colour);
    wrap = arg[2].u.number;
  }
  if (st_num_arg >= 4) {
    require_int(&arg[3], 4, EF_terminal_colour);
    indent = arg[3].u.number;
  }
  if (wrap == 1) wrap = 2;
  if (wrap <= 0) {
    wrap = 0;
    indent = 0;
  } else if (indent < 0 || indent >= wrap - 1) {
    indent = wrap - 2;
  }

  const char *text = arg[0].u.const_string;
  if (wrap == 0 && !std::strstr(text, "%^")) {
    drop_rest();
    return;
  }
  size_t len = svalue_strlen(&arg[0]);
  const size_t limit = max_string_length > 0 ? static_cast<size_t>(max_string_length) : 0;
  if (len > limit) len = limit;

  colour_layout how;
  how.wrap = wrap;
  how.indent = indent;
  how.limit = limit;
  char *out;
  {
    mapping_codes codes(arg[1].u.map);
    out = layout_colour(text, len, how, codes);
  }
  drop_rest();
  put_malloced_string(sp, out);
}
