// Case changes, strcmp, strsrch, replace_string, repeat_string, pluralize
// and the substring search behind them.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "efun_call.h"
#include "efuns/efun_table.h"
#include "efuns/text_search.h"

using namespace efun_test;

namespace {

// Sets the maximum string length for one test.
struct string_limit {
  // The initializer runs before the constructor body, so the old limit is stored before it is
  // overwritten. Objects of this type must end in reverse order of creation, as locals do, or an
  // outer limit would be restored too early.
  int32_t saved = max_string_length;
  explicit string_limit(int32_t n) { max_string_length = n; }
  ~string_limit() { max_string_length = saved; }
};

}  // namespace

// The punctuation in the rows sits right beside the letter ranges: @ and [ enclose A to Z, ` and {
// enclose a to z. A range check off by one would change one of them and fail its row.
TEST(CaseEfuns, ChangesOnlyAsciiLetters) {
  const struct {
    const char *efun, *in, *out;
  } cases[] = {
      {"capitalize", "", ""},
      {"capitalize", "abc def", "Abc def"},
      {"capitalize", "Abc", "Abc"},
      {"capitalize", "1abc", "1abc"},
      {"capitalize", "\xe9t\xe9", "\xe9t\xe9"},  // bytes of 128 and above are no letters
      {"lower_case", "HeLLo 123 [@]", "hello 123 [@]"},
      {"lower_case", "\xc9T\xc9", "\xc9t\xc9"},
      {"lower_case", "", ""},
      {"upper_case", "hello, World_z{`}", "HELLO, WORLD_Z{`}"},
      {"upper_case", "\xe9t\xff", "\xe9T\xff"},
  };
  for (const auto &c : cases) EXPECT_EQ(str(c.efun, {c.in}), c.out) << c.efun << "(" << c.in << ")";
}

// The text holds no ASCII letter, so none of the three efuns has anything to change and each must
// hand back the shared string it was given.
TEST(CaseEfuns, UnchangedStringIsTheArgumentItself) {
  for (const char *efun : {"capitalize", "lower_case", "upper_case"}) {
    outcome o = run(efun, {shared("123 \xe9")});
    EXPECT_EQ(o.v.subtype, STRING_SHARED) << efun;
    // This compares pointers, not text: an equal copy at another address would fail. The lookup
    // comes before release(), while the outcome still holds the string.
    EXPECT_EQ(o.v.u.string, findstring("123 \xe9")) << efun;
    o.release();
  }
}

// The test keeps its own reference to the shared text while two efuns change the same text. An
// efun that wrote in place would spoil held, and also the input of the second call.
TEST(CaseEfuns, ChangeNeverReachesOtherHoldersOfTheString) {
  char *held = make_shared_string("velmor case text");
  EXPECT_EQ(str("upper_case", {shared("velmor case text")}), "VELMOR CASE TEXT");
  EXPECT_EQ(str("capitalize", {shared("velmor case text")}), "Velmor case text");
  EXPECT_STREQ(held, "velmor case text");
  // Gives back the reference taken by make_shared_string at the top of the test.
  free_string(held);
}

// Just the sign is checked, since the size of a nonzero result is no part of the contract here.
TEST(Strcmp, SignOfTheComparison) {
  EXPECT_LT(num("strcmp", {"abc", "abd"}), 0);
  EXPECT_EQ(num("strcmp", {"abc", "abc"}), 0);
  EXPECT_GT(num("strcmp", {"b", "abc"}), 0);
  EXPECT_LT(num("strcmp", {"ab", "abc"}), 0);
  // As unsigned bytes 0x80 is 128 and 'a' is 97, so the result is positive; as signed chars it
  // would be -128 and the sign would flip.
  EXPECT_GT(num("strcmp", {"\x80", "a"}), 0);  // bytes compare unsigned
}

// The wanted index counts from the start of the string in both directions: the last "bc" of
// "abcabc" is at 4. A reverse search may find a match that overlaps an earlier one, so "aa" in
// "aaa" gives 1. An empty pattern and the number 0 both give -1.
TEST(Strsrch, ForwardAndReverse) {
  const struct {
    const char *s;
    // Either a string or a character code, so one table covers both forms of the argument.
    arg x;
    int reverse, want;
  } cases[] = {
      {"abcabc", "bc", 0, 1},   {"abcabc", "bc", 1, 4},   {"abcabc", 'c', 1, 5},
      {"abcabc", 'c', 0, 2},    {"abcabc", "", 0, -1},    {"abcabc", "", 1, -1},
      {"abcabc", 0, 0, -1},     {"abc", "abcd", 0, -1},   {"abc", "abcd", 1, -1},
      {"abc", "abc", 1, 0},     {"abc", "abc", 0, 0},     {"xyzab", "ab", 0, 3},
      {"abxyz", "ab", 1, 0},    {"aaa", "aa", 1, 1},      {"aaa", "aa", 0, 0},
      {"abcabc", "cb", 0, -1},  {"abcabc", 'a', 1, 3},    {"", "a", 0, -1},
      {"abcabd", "abd", 0, 3},  {"a\xff" "b", 0xff, 0, 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(num("strsrch", {c.s, c.x, c.reverse}), c.want) << c.s << " reverse " << c.reverse;
  // "c" stands at 2 and at 5; the answer 2 shows that leaving out the third argument searches
  // forward.
  EXPECT_EQ(num("strsrch", {"abcabc", "c"}), 2);  // called without the default
}

// Occurrences are counted from 1 and without overlap. In "aaaa" the pattern "aa" matches at 0 and
// 2, so the range 2 to 2 replaces just the second pair and gives "aab". A first occurrence below 1
// acts like 1: -5 to 1 gives "baaa".
TEST(ReplaceString, OccurrenceRanges) {
  const struct {
    const char *s, *pat, *rep;
    int nargs, a, b;  // a, b: the fourth and fifth arguments when given
    const char *want;
  } cases[] = {
      {"aaaa", "a", "b", 5, 2, 3, "abba"},
      {"aaaa", "a", "b", 5, 0, 0, "bbbb"},
      {"aaaa", "a", "b", 3, 0, 0, "bbbb"},
      {"abc", "", "x", 3, 0, 0, "abc"},
      {"aaaa", "a", "b", 4, 2, 0, "bbaa"},      // four arguments: the last one replaced
      {"aaaa", "a", "b", 5, 3, 2, "aaaa"},      // last before first: unchanged
      {"aaaa", "a", "b", 5, 3, 0, "aabb"},      // last 0: no limit
      {"aaaa", "a", "b", 5, -5, 1, "baaa"},
      {"aaaa", "a", "b", 5, 7, 9, "aaaa"},      // no such occurrence
      {"aaa", "aa", "b", 3, 0, 0, "ba"},        // occurrences never overlap
      {"aaaa", "aa", "b", 5, 2, 2, "aab"},
      {"abcabc", "bc", "XYZW", 3, 0, 0, "aXYZWaXYZW"},
      {"hello world", "o", "", 3, 0, 0, "hell wrld"},
      {"the cat the hat", "the", "a", 3, 0, 0, "a cat a hat"},
      {"xyz", "xyz", "", 3, 0, 0, ""},
      {"abab", "abc", "x", 3, 0, 0, "abab"},
  };
  // nargs picks the call, so a and b are passed only in rows that use them. A count other than 3,
  // 4 or 5 would make no call and leave got empty.
  for (const auto &c : cases) {
    std::string got;
    if (c.nargs == 3) got = str("replace_string", {c.s, c.pat, c.rep});
    if (c.nargs == 4) got = str("replace_string", {c.s, c.pat, c.rep, c.a});
    if (c.nargs == 5) got = str("replace_string", {c.s, c.pat, c.rep, c.a, c.b});
    EXPECT_EQ(got, c.want) << c.s << " " << c.pat << " " << c.rep << " " << c.nargs << " " << c.a << " " << c.b;
  }
}

TEST(ReplaceString, ArgumentErrors) {
  init_efun_table();  // names the efun in the message
  EXPECT_EQ(err("replace_string", {"a", "a", "b", 1, 2, 3}), "Too many args to replace_string.\n");
  EXPECT_EQ(err("replace_string", {"a", "a", "b", "x"}),
            "Bad argument 4 to replace_string()\nExpected: int Got: \"x\".\n");
  // The fourth argument is a valid int here, so the complaint has to be about the fifth.
  EXPECT_EQ(err("replace_string", {"a", "a", "b", 1, 2.5}),
            "Bad argument 5 to replace_string()\nExpected: int Got: 2.5.\n");
}

TEST(ReplaceString, ResultThatReachesTheMaximumIsTheUndefinedZero) {
  string_limit limit(10);
  outcome o = run("replace_string", {"aaaaa", "a", "bb"});  // would be 10 long
  EXPECT_TRUE(is_undefined(&o.v));
  // Four replacements give 8 characters, below the limit of 10, so the text is returned.
  EXPECT_EQ(str("replace_string", {"aaaa", "a", "bb"}), "bbbbbbbb");
  // A replacement no longer than the pattern never grows the text.
  EXPECT_EQ(str("replace_string", {"aaaaaaaaa", "a", "b"}), "bbbbbbbbb");
  // Only the replaced occurrences count.
  EXPECT_EQ(str("replace_string", {"aaaaa", "a", "bb", 1, 1}), "bbaaaa");
  // A huge replacement: computed in 64 bits, never a short allocation.
  std::string huge(9, 'a');
  std::string rep(9, 'r');
  // Nine matches of nine characters each would give 81, far past the limit of 10.
  o = run("replace_string", {huge, "a", rep});
  EXPECT_TRUE(is_undefined(&o.v));
}

// Unlike replace_string, a result too long is cut to whole copies instead of becoming zero, and a
// length equal to the maximum is allowed. Counts of zero or less give the empty string.
TEST(RepeatString, CountsAndTheLengthLimit) {
  EXPECT_EQ(str("repeat_string", {"ab", 3}), "ababab");
  EXPECT_EQ(str("repeat_string", {"ab", 1}), "ab");
  EXPECT_EQ(str("repeat_string", {"ab", 0}), "");
  EXPECT_EQ(str("repeat_string", {"ab", -3}), "");
  EXPECT_EQ(str("repeat_string", {"", 5}), "");
  // Set after the plain cases, so those run under the usual limit. With 10, "abc" fits 10 / 3 = 3
  // times.
  string_limit limit(10);
  EXPECT_EQ(str("repeat_string", {"abc", 4}), "abcabcabc");  // whole copies that fit
  EXPECT_EQ(str("repeat_string", {"ab", 5}), "ababababab");  // exactly the maximum
  EXPECT_EQ(str("repeat_string", {"ab", INT_MAX}), "ababababab");
  // 4 * 1073741825 wraps to 4 in 32 bits; the result is still cut to fit.
  EXPECT_EQ(str("repeat_string", {"abcd", 1073741825}), "abcdabcd");
}

// A leading article followed by a space is dropped, and the word before " of ", or else the last
// word, is changed. A replaced ending comes out in lower case while the letters before it stay:
// "KNIFE" gives "KNIves". A lone "a" has no space after it, so it counts as a word and gives "as".
TEST(Pluralize, IrregularWordsAndEndings) {
  const struct {
    const char *in, *out;
  } cases[] = {
      // The examples every world relies on.
      {"a knife", "knives"}, {"an ox", "oxen"}, {"bag of holding", "bags of holding"},
      {"sheep", "sheep"}, {"glass", "glasses"}, {"fly", "flies"}, {"boy", "boys"},
      {"box", "boxes"}, {"wolf", "wolves"},
      // Whole words, compared without regard to case.
      {"are", "is"}, {"bus", "buses"}, {"child", "children"}, {"die", "dice"}, {"DEER", "DEER"},
      {"fish", "fish"}, {"mackerel", "mackerel"}, {"moose", "moose"}, {"do", "does"},
      {"dynamo", "dynamos"}, {"fife", "fifes"}, {"gum", "gums"}, {"human", "humans"},
      {"safe", "safes"}, {"shaman", "shamans"}, {"Foot", "Feet"}, {"goose", "geese"},
      {"go", "goes"}, {"have", "has"}, {"index", "indices"}, {"louse", "lice"},
      {"the big mouse", "the big mice"}, {"matrix", "matrices"}, {"sphinx", "sphinges"},
      {"thief", "thieves"}, {"tooth", "teeth"}, {"vax", "vaxen"}, {"was", "were"},
      {"A Child", "Children"},
      // Endings.
      {"wife", "wives"}, {"KNIFE", "KNIves"}, {"staff", "staves"}, {"chief", "chiefs"},
      {"church", "churches"}, {"dish", "dishes"}, {"datum", "data"}, {"fireman", "firemen"},
      {"potato", "potatoes"}, {"FOX", "FOXes"}, {"crisis", "crises"}, {"cactus", "cacti"},
      {"gas", "gasses"}, {"bias", "biasses"}, {"kiss", "kisses"}, {"CAT", "CATs"},
      {"sky", "skies"}, {"day", "days"}, {"quiz", "quizzes"}, {"waltz", "waltzes"},
      {"sword", "swords"}, {"A sword", "swords"}, {"An apple", "apples"},
      {"a pair of boots", "pairs of boots"}, {"long sword", "long swords"},
      // Short and empty last words never look before their start.
      {"a", "as"}, {"f", "fs"}, {"y", "ys"}, {"s", "ses"}, {"z", "zes"}, {"o", "oes"},
      {"e", "es"}, {"a ", "s"}, {" ", " s"}, {"big f", "big fs"}, {"x y", "x ys"},
      {"an of x", "ans of x"},  // the article would run into " of "
  };
  for (const auto &c : cases) EXPECT_EQ(str("pluralize", {c.in}), c.out) << c.in;
}

// The result is the integer 0, not an empty string, so the value's type is checked directly.
TEST(Pluralize, EmptyStringGivesZero) {
  outcome o = run("pluralize", {""});
  EXPECT_EQ(o.v.type, T_INT);
  EXPECT_EQ(o.v.u.number, 0);
}

// Compares each hit with std::string::find on random input. The three-letter alphabet makes full
// and partial matches frequent, and \xe1 brings in a byte above 127, which is negative where char
// is signed. The fixed seed makes a failure repeatable.
TEST(HorspoolSearch, AgreesWithPlainSearch) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> letter(0, 2), len(1, 6);
  for (int round = 0; round < 3000; round++) {
    std::string text, pat;
    // Texts are 4 to 24 characters long and patterns 1 to 6, so a pattern is sometimes longer than
    // its text.
    int tl = len(gen) * 4;
    for (int i = 0; i < tl; i++) text += static_cast<char>("ab\xe1"[letter(gen)]);
    int pl = len(gen);
    for (int i = 0; i < pl; i++) pat += static_cast<char>("ab\xe1"[letter(gen)]);
    horspool_search search(pat.data(), pat.size());
    const char *hit = search.find(text.data(), text.size());
    size_t want = text.find(pat);
    // npos needs its own branch: it is no offset, and adding it to the data pointer would not give
    // the null pointer that find returns for no match.
    if (want == std::string::npos)
      EXPECT_EQ(hit, nullptr) << text << " / " << pat;
    else
      EXPECT_EQ(hit, text.data() + want) << text << " / " << pat;
  }
}
