// pluralize.cpp — the English plural of a noun phrase.
//
// Only the last word before " of " is inflected: "a bag of holding" gives
// "bags of holding".  A leading article is dropped.  Irregular words come
// from a table; the rest are decided by their ending.  Every ending test
// looks only at bytes inside the word, so a one-letter or empty word never
// reads before its start.
#include <cstring>
#include <strings.h>

#include "efuns/efun.h"
#include "efuns/efun_args.h"
#include "values/stack.h"
#include "values/stralloc.h"

using namespace efun_args;

namespace {

// How a word becomes plural: drop `chop` bytes from its end, append `suffix`.
// Irregular plurals are written as such an edit so that the word keeps the
// case of the letters it keeps ("Foot" gives "Feet").
struct inflection {
  size_t chop;
  const char *suffix;
};

struct irregular {
  const char *word;
  inflection how;
};

const irregular irregulars[] = {
    {"are", {3, "is"}},      {"bus", {0, "es"}},       {"child", {0, "ren"}},   {"die", {1, "ce"}},
    {"deer", {0, ""}},       {"do", {0, "es"}},        {"dynamo", {0, "s"}},    {"fish", {0, ""}},
    {"fife", {0, "s"}},      {"foot", {3, "eet"}},     {"goose", {4, "eese"}},  {"go", {0, "es"}},
    {"gum", {0, "s"}},       {"have", {2, "s"}},       {"human", {0, "s"}},     {"index", {2, "ices"}},
    {"louse", {4, "ice"}},   {"mackerel", {0, ""}},    {"moose", {0, ""}},      {"mouse", {4, "ice"}},
    {"matrix", {1, "ces"}},  {"ox", {0, "en"}},        {"sheep", {0, ""}},      {"safe", {0, "s"}},
    {"shaman", {0, "s"}},    {"sphinx", {1, "ges"}},   {"thief", {1, "ves"}},   {"tooth", {4, "eeth"}},
    {"vax", {0, "en"}},      {"was", {2, "ere"}},
};

bool is_vowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

bool find_irregular(const char *w, size_t n, inflection *out) {
  for (const irregular &e : irregulars) {
    if (std::strlen(e.word) == n && strncasecmp(w, e.word, n) == 0) {
      *out = e.how;
      return true;
    }
  }
  return false;
}

// The ending rules, first match wins.  `w` holds `n` bytes (n may be 0).
inflection by_ending(const char *w, size_t n) {
  if (n == 0) return {0, "s"};
  const char last = w[n - 1];
  const char prev = n >= 2 ? w[n - 2] : '\0';  // '\0': there is no letter before
  const char prev2 = n >= 3 ? w[n - 3] : '\0';

  if ((last == 'E' || last == 'e') && (prev == 'F' || prev == 'f')) return {2, "ves"};
  if (last == 'f' && n >= 2) {
    if (prev == 'f') return {2, "ves"};
    if (prev == 'e') return {0, "s"};
    return {1, "ves"};
  }
  if ((last == 'H' || last == 'h') && (prev == 'c' || prev == 's')) return {0, "es"};
  if ((last == 'M' || last == 'm') && prev == 'u') return {2, "a"};
  if ((last == 'N' || last == 'n') && prev == 'a' && prev2 == 'm') return {3, "men"};
  if (last == 'o' || last == 'O' || last == 'x' || last == 'X') return {0, "es"};
  if (last == 'S' || last == 's') {
    switch (prev) {
      case 'i': return {2, "es"};
      case 'u': return {2, "i"};
      case 'a':
      case 'e':
      case 'o': return {0, "ses"};
      default: return {0, "es"};
    }
  }
  if (last == 'y' && n >= 2 && !is_vowel(prev)) return {1, "ies"};
  if (last == 'z') return is_vowel(prev) ? inflection{0, "zes"} : inflection{0, "es"};
  return {0, "s"};
}

}  // namespace

EFUN(pluralize) {
  svalue *arg = sp;
  const char *text = arg->u.const_string;
  const size_t len = svalue_strlen(arg);
  if (len == 0) {
    put_number(arg, 0);
    return;
  }
  // The " of ..." part is set aside and appended unchanged.
  const char *of = std::strstr(text, " of ");
  const size_t head_len = of ? static_cast<size_t>(of - text) : len;
  const char *tail = text + head_len;
  const size_t tail_len = len - head_len;

  // Drop a leading article, but only one that lies wholly before " of ".
  const char *head = text;
  size_t n = head_len;
  if (n >= 2 && (head[0] == 'a' || head[0] == 'A') && head[1] == ' ') {
    head += 2;
    n -= 2;
  } else if (n >= 3 && (head[0] == 'a' || head[0] == 'A') && head[1] == 'n' && head[2] == ' ') {
    head += 3;
    n -= 3;
  }

  // The last word: everything after the last space of the head.
  size_t word_start = n;
  while (word_start > 0 && head[word_start - 1] != ' ') word_start--;
  const char *word = head + word_start;
  const size_t word_len = n - word_start;

  inflection how;
  if (!find_irregular(word, word_len, &how)) how = by_ending(word, word_len);

  const size_t kept = n - how.chop;
  const size_t suffix_len = std::strlen(how.suffix);
  size_t total = kept + suffix_len + tail_len;
  const size_t limit = max_string_length > 0 ? static_cast<size_t>(max_string_length) : 0;
  if (total > limit) total = limit;  // cut, as every new string is

  char *out = int_new_string(total);
  size_t w = 0;
  auto put = [&](const char *p, size_t k) {
    if (k > total - w) k = total - w;
    std::memcpy(out + w, p, k);
    w += k;
  };
  put(head, kept);
  put(how.suffix, suffix_len);
  put(tail, tail_len);
  out[w] = '\0';
  put_malloced_string(arg, out);
}
