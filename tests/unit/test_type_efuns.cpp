// to_int, to_float, the type predicates, typeof and undefinedp.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "efun_call.h"

using namespace efun_test;

namespace {

// A value of a counted kind pointing at a static record (count 0: never
// counted, never freed), enough for the efuns that only look at the kind.
counted_head static_record{0};
// All these values share one bare counted_head, so u.ptr leads to no size, items or name; an efun
// that looks past the type must not get one.
svalue of_kind(uint16_t type) {
  svalue v{};
  v.type = type;
  v.u.ptr = &static_record;
  return v;
}

}  // namespace

TEST(ToInt, NumbersAndTexts) {
  // Text out of range stops at the nearer limit, so "2147483648" gives INT_MAX, while a float that
  // is out of range, infinite or NaN gives INT_MIN even when positive, as 3e9 does. 2147483520 is
  // 2^31 - 128, the largest float below 2^31, and still converts exactly. Text is read as decimal
  // up to the first character that does not fit, so "0x10" is 0.
  const struct {
    arg x;
    int want;
  } cases[] = {
      {5, 5},           {-7, -7},          {-2.7, -2},          {2.7, 2},
      {"12abc", 12},    {"abc", 0},        {"", 0},             {"  -42", -42},
      {"+7", 7},        {"0x10", 0},       {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},             {"99999999999999999999", INT_MAX},
      {"-2147483649", INT_MIN},            {"-99999999999", INT_MIN},
      {3e9, INT_MIN},   {-3e9, INT_MIN},   {2147483520.0, 2147483520},
      {static_cast<double>(NAN), INT_MIN}, {static_cast<double>(INFINITY), INT_MIN},
  };
  for (const auto &c : cases) EXPECT_EQ(num("to_int", {c.x}), c.want);
}

TEST(ToFloat, NumbersAndTexts) {
  // 16777217 is 2^24 + 1, which needs one bit more than a float's 24, so it rounds to 16777216.
  const struct {
    arg x;
    float want;
  } cases[] = {
      {3, 3.0f},      {-1, -1.0f},     {2.5, 2.5f},    {"2.5x", 2.5f}, {"x", 0.0f},
      {"", 0.0f},     {" -0.5", -0.5f}, {"1e2", 100.0f}, {"0.1", 0.1f}, {16777217, 16777216.0f},
  };
  for (const auto &c : cases) EXPECT_EQ(real("to_float", {c.x}), c.want);
}

TEST(TypePredicates, EachKind) {
  // The two tables run in parallel: preds[i] must accept kinds[i] and no other, which is what p ==
  // k tests. A new kind needs the same position in both, and both loop bounds raised.
  const char *preds[] = {"intp", "floatp", "stringp", "pointerp", "objectp", "mapp", "bufferp", "classp"};
  const uint16_t kinds[] = {T_INT, T_FLOAT, T_STRING, T_ARRAY, T_OBJECT, T_MAPPING, T_BUFFER, T_CLASS};
  for (int p = 0; p < 8; p++) {
    for (int k = 0; k < 8; k++) {
      arg a = kinds[k] == T_STRING  ? arg("s")
              : kinds[k] == T_INT   ? arg(1)
              : kinds[k] == T_FLOAT ? arg(1.5)
                                    : arg(of_kind(kinds[k]));
      EXPECT_EQ(num(preds[p], {a}), p == k ? 1 : 0) << preds[p] << " of " << type_name(kinds[k]);
    }
  }
  // The undefined zero is still an int; only its subtype sets it apart.
  EXPECT_EQ(num("intp", {const0u}), 1);
}

TEST(TypePredicates, UndefinedpOnlyForTheUndefinedZero) {
  EXPECT_EQ(num("undefinedp", {const0u}), 1);
  EXPECT_EQ(num("undefinedp", {const0}), 0);
  EXPECT_EQ(num("undefinedp", {"x"}), 0);
  svalue odd = const0u;
  odd.u.number = 1;  // the subtype alone does not make it undefined
  EXPECT_EQ(num("undefinedp", {odd}), 0);
}

TEST(Typeof, NamesAsSharedStrings) {
  const struct {
    arg x;
    const char *want;
  } cases[] = {
      {1, "int"},
      {1.5, "float"},
      {"s", "string"},
      {of_kind(T_ARRAY), "array"},
      {of_kind(T_OBJECT), "object"},
      {of_kind(T_MAPPING), "mapping"},
      {of_kind(T_FUNCTION), "function"},
      {of_kind(T_BUFFER), "buffer"},
      {of_kind(T_CLASS), "class"},
      {make_number(0), "int"},
  };
  for (const auto &c : cases) {
    outcome o = run("typeof", {c.x});
    EXPECT_EQ(text_of(o.v), c.want);
    EXPECT_EQ(o.v.subtype, STRING_SHARED);
    o.release();
  }
  // Only the type code changes between rounds; 0x4000 matches no named kind and gets the fallback
  // name.
  svalue internal{};
  for (auto [type, name] : {std::pair<uint16_t, const char *>{T_INVALID, "*invalid*"},
                            {T_LVALUE_BYTE, "*lvalue_byte*"},
                            {T_LVALUE_RANGE, "*lvalue_range*"},
                            {0x4000, "*unknown*"}}) {
    internal.type = type;
    EXPECT_EQ(str("typeof", {internal}), name);
  }
}
