// efun_table.cpp — the efun table built from efuns.def at compile time.
#include "efuns/efun_table.h"

#include <array>
#include <cstring>

#include "efuns/efun_signature.h"

namespace {

// One row of efuns.def with its signature already parsed. The list is expanded in the same order
// here as for EFUN_INDEX_<name>, so one index serves efun_lines, predefs and that enum.
struct efun_line {
  const char *name;
  int code;
  bool alias;
  const char *target;
  efun_sig::signature sig;
};

constexpr efun_line efun_lines[] = {
#define EFUN_ENTRY(name, code, args, result) {#name, code, false, nullptr, efun_sig::parse_signature(args, result)},
#define EFUN_ALIAS(name, code, args, result, target) {#name, code, true, #target, efun_sig::parse_signature(args, result)},
#include "efuns/efuns.def"
#undef EFUN_ENTRY
#undef EFUN_ALIAS
};
static_assert(sizeof efun_lines / sizeof efun_lines[0] == NUM_PREDEFS);

constexpr int count_types() {
  int n = 0;
  for (const auto &s : efun_lines) n += s.sig.num_types;
  return n;
}
constexpr int TOTAL_TYPES = count_types();

// Joins the rows' type lists in table order. make_predefs advances its own offset by the same
// num_types, so the two loops must walk the rows alike or arg_index would point into another
// efun's lists.
constexpr std::array<int32_t, TOTAL_TYPES> make_arg_types() {
  std::array<int32_t, TOTAL_TYPES> a{};
  int at = 0;
  for (const auto &s : efun_lines)
    for (int i = 0; i < s.sig.num_types; i++) a[at++] = s.sig.types[i];
  return a;
}
constexpr std::array<int32_t, TOTAL_TYPES> arg_types = make_arg_types();

constexpr std::array<efun_def, NUM_PREDEFS> make_predefs() {
  std::array<efun_def, NUM_PREDEFS> t{};
  int at = 0;
  for (int i = 0; i < NUM_PREDEFS; i++) {
    const efun_line &s = efun_lines[i];
    // predefs is constinit, so reaching this throw stops the build; init_efun_table relies on the
    // range when it indexes efun_table.
    if (s.code < EFUN_BASE || s.code > LAST_EFUN) throw "efun code out of range";
    efun_def &d = t[i];
    d.name = s.name;
    d.token = static_cast<uint16_t>(s.code | (s.alias ? EFUN_ALIAS_BIT : 0));
    d.lexer_value = 0;
    d.next = nullptr;
    d.min_args = s.sig.min_args;
    d.max_args = s.sig.max_args;
    d.ret_type = s.sig.ret_type;
    d.arg_type1 = s.sig.masks[0];
    d.arg_type2 = s.sig.masks[1];
    d.arg_type3 = s.sig.masks[2];
    d.arg_type4 = s.sig.masks[3];
    // For "int, string | object" the lists take five entries (int, 0, string, object, 0), so the
    // next efun's start five further on. A lone "..." still has its one empty list and so gets an
    // index, not -1.
    d.arg_index = static_cast<int16_t>(s.sig.num_types ? at : -1);
    d.Default = s.sig.default_value;
    at += s.sig.num_types;
  }
  return t;
}

// lookup_predef's binary search needs this order. Bytes compare as unsigned, as in strcmp; a
// repeated name ends with 0 >= 0 and fails.
constexpr bool names_sorted() {
  for (int i = 1; i < NUM_PREDEFS; i++) {
    const char *a = efun_lines[i - 1].name, *b = efun_lines[i].name;
    while (*a && *a == *b) a++, b++;
    if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b)) return false;
  }
  return true;
}
static_assert(names_sorted(), "efuns.def must be sorted by name, without repeats");

}  // namespace

constinit std::array<efun_def, NUM_PREDEFS> predefs = make_predefs();
const int32_t *const efun_arg_types = arg_types.data();
const int num_efun_arg_types = TOTAL_TYPES;
efun_routine efun_table[NUM_EFUN_CODES] = {};

bool efun_is_alias(int i) { return i >= 0 && i < NUM_PREDEFS && efun_lines[i].alias; }

int lookup_predef(const char *name) {
  int lo = 0, hi = NUM_PREDEFS - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = std::strcmp(name, predefs[mid].name);
    if (c == 0) return mid;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return -1;
}

void init_efun_table() {
  init_num_args();
  for (int i = 0; i < NUM_PREDEFS; i++) {
    // An alias carries its target's code: binding it would overwrite the target's routine with
    // whatever is registered under the alias's name, or null.
    if (efun_lines[i].alias) continue;
    efun_table[efun_lines[i].code - EFUN_BASE] = find_efun_routine(efun_lines[i].name);
  }
}
