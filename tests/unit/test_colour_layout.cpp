// The layout behind terminal_colour: markers, codes without width, word
// wrap with indent, and the length limit.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "efuns/colour_layout.h"
#include "values/stralloc.h"

namespace {

struct table_lookup final : colour_lookup {
  std::map<std::string, std::string> codes{{"RED", "<r>"}, {"RESET", "<x>"}, {"LONG", "<long code>"}};
  const char *find(const char *piece, size_t len, size_t *code_len) override {
    auto it = codes.find(std::string(piece, len));
    if (it == codes.end()) return nullptr;
    *code_len = it->second.size();
    return it->second.c_str();
  }
};

std::string lay(const char *text, int wrap, int indent, size_t limit = 1000) {
  table_lookup codes;
  colour_layout how;
  how.wrap = wrap;
  how.indent = indent;
  how.limit = limit;
  char *s = layout_colour(text, std::strlen(text), how, codes);
  std::string r(s, COUNTED_STRLEN(s));
  free_malloced_string(s);
  return r;
}

}  // namespace

TEST(ColourLayout, Substitution) {
  EXPECT_EQ(lay("%^RED%^hi%^RESET%^", 0, 0), "<r>hi<x>");
  EXPECT_EQ(lay("%^BLUE%^x", 0, 0), "BLUEx");  // an unknown piece stays as it is
  EXPECT_EQ(lay("%^%^a%^", 0, 0), "a");       // empty pieces are dropped
  EXPECT_EQ(lay("a%^b%^RED", 0, 0), "ab<r>");
  EXPECT_EQ(lay("100% ^ %", 0, 0), "100% ^ %");
  EXPECT_EQ(lay("", 0, 0), "");
}

TEST(ColourLayout, WordWrap) {
  const struct {
    const char *in;
    int wrap, indent;
    const char *out;
  } cases[] = {
      {"hello world foo", 11, 0, "hello\nworld foo"},
      {"hello world", 11, 0, "hello world"},               // exactly the width
      {"abcdefghij", 5, 0, "abcde\nfghij"},                // no space: break before the character
      {"aaa bbb ccc", 6, 2, "aaa\n  bbb\n  ccc"},
      {"ab\ncd", 10, 3, "ab\n   cd"},                      // a newline starts an indented line
      {"ab\n", 10, 3, "ab\n"},                             // ...unless no text follows
      {"ab\n%^RED%^", 10, 3, "ab\n<r>"},
      {"%^RED%^abcde%^RESET%^fg", 5, 0, "<r>abcde<x>\nfg"},  // codes take no width
      {"ab %^RED%^cd", 4, 0, "ab\n<r>cd"},                 // codes after the space move on
      {"%^LONG%^ab cd", 5, 0, "<long code>ab cd"},
      {"one two three four", 9, 1, "one two\n three\n four"},
  };
  for (const auto &c : cases) EXPECT_EQ(lay(c.in, c.wrap, c.indent), c.out) << c.in << " wrap " << c.wrap;
}

TEST(ColourLayout, LimitCutsPiecesAndIndentation) {
  EXPECT_EQ(lay("abc def ghi", 0, 0, 8), "abc def ");
  EXPECT_EQ(lay("%^LONG%^", 0, 0, 4), "<lon");
  EXPECT_EQ(lay("aaa bbb", 6, 4, 7), "aaa\n   ");  // the indent and the moved text are cut
  EXPECT_EQ(lay("abcdef", 3, 1, 6), "abc\n d");
  EXPECT_EQ(lay("abc", 0, 0, 0), "");
}
