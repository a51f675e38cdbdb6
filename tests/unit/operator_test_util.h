// Helpers for the operator tests: a compact text form of values, so that
// cases can be tables of expected texts, and runners that push operands,
// call a routine and report its result or its error.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "container_test_util.h"
#include "efuns/efun_table.h"
#include "interpreter/lvalue.h"
#include "interpreter/operators.h"
#include "values/buffer.h"
#include "values/class.h"
#include "values/mapping.h"

namespace optest {

using namespace ctest;

// 3 (an int of subtype 0; any other subtype shows as 3/s4), 2.5f, "text",
// ({1,2}), <b:1,2> (buffer), ([1:10,2:20]) (mapping, pairs sorted by text),
// <class>.
inline std::string show(const svalue *v) {
  char buf[64];
  switch (v->type) {
    case T_INT:
      std::snprintf(buf, sizeof buf, "%d", v->u.number);
      if (v->subtype) return std::string(buf) + "/s" + std::to_string(v->subtype);
      return buf;
    case T_FLOAT:
      if (std::isnan(v->u.real)) return "nanf";
      std::snprintf(buf, sizeof buf, "%.9gf", static_cast<double>(v->u.real));
      return buf;
    case T_STRING:
      return "\"" + std::string(v->u.const_string, svalue_strlen(v)) + "\"";
    case T_ARRAY: {
      std::string s = "({";
      for (uint32_t i = 0; i < v->u.arr->size; i++) s += (i ? "," : "") + show(&v->u.arr->item[i]);
      return s + "})";
    }
    case T_BUFFER: {
      std::string s = "<b:";
      for (uint32_t i = 0; i < v->u.buf->size; i++) s += (i ? "," : "") + std::to_string(v->u.buf->item[i]);
      return s + ">";
    }
    case T_MAPPING: {
      std::vector<std::string> pairs;
      for_each_mapping_node(v->u.map, [&](mapping_node_t *n) { pairs.push_back(show(&n->key) + ":" + show(&n->value)); });
      std::sort(pairs.begin(), pairs.end());
      std::string s = "([";
      for (size_t i = 0; i < pairs.size(); i++) s += (i ? "," : "") + pairs[i];
      return s + "])";
    }
    case T_CLASS:
      return "<class>";
    default:
      return std::string("<") + type_name(v->type) + ">";
  }
}

// An expected error text ending in "Got: " matches any printed value: the
// argument printer's rendering of containers is not this module's concern.
inline bool text_matches(const std::string &expected, const std::string &got) {
  const std::string got_tail = "Got: ";
  if (expected.size() >= got_tail.size() &&
      expected.compare(expected.size() - got_tail.size(), got_tail.size(), got_tail) == 0)
    return got.compare(0, expected.size(), expected) == 0;
  return expected == got;
}
#define EXPECT_TEXT(expected, got) EXPECT_PRED2(::optest::text_matches, expected, got)

// Runs `f` on the values above `base` (their references belong to the
// stack); returns the shown result, which is popped, or the error message
// (with its '*'), after freeing what is left above `base` as an error
// context would.  "<none>" when the routine left nothing.
template <typename F>
std::string run_on_stack(svalue *base, F &&f) {
  std::string out;
  try {
    f();
  } catch (const marl_error &e) {
    pop_n_elems(static_cast<int>(sp - base));
    return e.message;
  }
  if (sp == base) return "<none>";
  EXPECT_EQ(sp, base + 1) << "a routine must leave exactly one result";
  out = show(sp);
  pop_n_elems(static_cast<int>(sp - base));
  return out;
}

// Pushes the operands (taking over their references) and runs a binary or
// unary routine on them.
inline std::string binary(void (*op)(), svalue l, svalue r) {
  svalue *base = sp;
  *push_slot() = l;
  *push_slot() = r;
  return run_on_stack(base, op);
}
inline std::string unary(void (*op)(), svalue v) {
  svalue *base = sp;
  *push_slot() = v;
  return run_on_stack(base, op);
}

// Small value makers (refed: the caller's reference moves to the value).
inline svalue arr(array_t *a) { return arr_value(a); }
inline svalue empty_arr() { return arr_value(null_array()); }
inline svalue map_value(mapping_t *m) {
  svalue v{};
  v.type = T_MAPPING;
  v.u.map = m;
  return v;
}
// A mapping of int keys to int values: {k1, v1, k2, v2, ...}.
inline svalue imap(std::initializer_list<int32_t> kv) {
  mapping_t *m = allocate_mapping(0);
  for (auto it = kv.begin(); it != kv.end(); it += 2) {
    svalue key = num(*it);
    *find_for_insert(m, &key, false) = make_number(*(it + 1));
  }
  return map_value(m);
}
inline svalue buf_value(std::initializer_list<int> bytes) {
  svalue v{};
  v.type = T_BUFFER;
  v.u.buf = allocate_buffer(static_cast<int64_t>(bytes.size()));
  int i = 0;
  for (int b : bytes) v.u.buf->item[i++] = static_cast<unsigned char>(b);
  return v;
}
inline svalue class_value() {
  svalue v{};
  v.type = T_CLASS;
  v.u.cls = allocate_class(1, false);
  return v;
}
// The container limits and leak checks, with the instruction table that
// argument errors take their operator names from.
class OperatorTest : public Limits {
 protected:
  void SetUp() override {
    Limits::SetUp();
    init_efun_table();
  }
};

inline svalue undefined_zero() { return const0u; }
inline svalue nan_value() { return make_real(std::nanf("")); }

}  // namespace optest
