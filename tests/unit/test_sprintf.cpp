// sprintf and printf: every directive and modifier, justification and pad
// strings, array mode, column and table layouts, the output limit, every
// error message, and a clean start after an interrupted call.
#include <cstring>
#include <string>
#include <vector>

#include "container_test_util.h"
#include "efuns/value_printer.h"
#include "interpreter/frame.h"
#include "objects/pending_refs.h"
#include "values/outbuf.h"

using namespace ctest;

namespace {

using Sprintf = Limits;

// sprintf(format, args...) through the efun; the values' references move to
// the stack.  An error comes back as "error: " and its message.
std::string fmt(const char *format, std::vector<svalue> args = {}) {
  svalue *base = sp;
  check_stack_room(static_cast<int>(args.size()) + 1);
  push_constant_string(format);
  for (const svalue &v : args) *push_slot() = v;
  try {
    call_efun("sprintf", static_cast<int>(args.size()) + 1);
  } catch (const marl_error &e) {
    pop_n_elems(static_cast<int>(sp - base));
    return "error: " + e.message;
  }
  EXPECT_EQ(sp, base + 1);
  EXPECT_EQ(sp->type, T_STRING);
  std::string s(sp->u.const_string, svalue_strlen(sp));
  EXPECT_EQ(s.size(), std::strlen(sp->u.const_string));
  pop_stack();
  return s;
}

struct format_case {
  const char *format;
  std::vector<svalue> args;
  std::string want;
};

void check_all(std::vector<format_case> cases) {
  for (auto &c : cases) EXPECT_EQ(fmt(c.format, c.args), c.want) << "format \"" << c.format << "\"";
}

std::string lines(std::initializer_list<const char *> ls, bool final_newline = true) {
  std::string s;
  bool first = true;
  for (const char *l : ls) {
    if (!first) s += "\n";
    s += l;
    first = false;
  }
  if (final_newline) s += "\n";
  return s;
}

std::string sprintf_error(const char *message, int arg) {
  return std::string("error: *(s)printf(): ") + message + " (arg: " + std::to_string(arg) + ")\n";
}

}  // namespace

TEST_F(Sprintf, StringsJustifiedInTheirField) {
  check_all({
      {"plain text", {}, "plain text"},
      {"", {}, ""},
      {"100%% sure", {}, "100% sure"},
      {"%s", {cstr("abc")}, "abc"},
      {"%s-%s", {cstr("a"), mstr("b")}, "a-b"},
      {"%5s", {cstr("abc")}, "  abc"},
      {"%-5s|", {cstr("abc")}, "abc  |"},
      // No trailing pad at the end of the format or of a line.
      {"%-5s", {cstr("abc")}, "abc"},
      {"%-5s\nx", {cstr("abc")}, "abc\nx"},
      {"%|7s", {cstr("ab")}, "   ab"},
      {"%|7s|", {cstr("ab")}, "   ab  |"},
      // "-" with "|" is right-justified.
      {"%-|7s|", {cstr("ab")}, "     ab|"},
      // A field never cuts: a longer text is written whole.
      {"%2s", {cstr("abcdef")}, "abcdef"},
      {"%.2s", {cstr("abcdef")}, "ab"},
      {"%5.2s", {cstr("abcdef")}, "   ab"},
      {"%.9s", {cstr("abc")}, "abc"},
      {"%:5s|", {cstr("abcdefgh")}, "abcde|"},
      {"%:5s|", {cstr("ab")}, "   ab|"},
      {"%*s", {num(5), cstr("ab")}, "   ab"},
      {"%-*s|", {num(-3), cstr("ab")}, "ab|"},  // a negative size counts as 0
      {"%*.*s|", {num(6), num(2), cstr("abcd")}, "    ab|"},
      {"%s", {num(0)}, "0"},
      {"%3s", {const0u}, "  0"},
  });
}

TEST_F(Sprintf, PadStrings) {
  check_all({
      {"%'*'10s", {cstr("x")}, "*********x"},
      {"%'ab'5d", {num(1)}, "abab1"},
      {"%-'ab'6s|", {cstr("x")}, "xababa|"},
      {"%|'-'6s|", {cstr("ab")}, "--ab--|"},
      {"%|'-'7s|", {cstr("ab")}, "---ab--|"},
      // A backslash quotes the next character of the pad string.
      {"%'\\''3s", {cstr("x")}, "''x"},
      {"%'a\\\\'5s", {cstr("x")}, "a\\a\\x"},
      // A leading 0 before a digit or * pads with zeros, sign and all.
      {"%05d", {num(42)}, "00042"},
      {"%05d", {num(-3)}, "000-3"},
      {"%0*d", {num(4), num(7)}, "0007"},
      {"%-05d|", {num(7)}, "70000|"},
      {"%0d", {num(7)}, "7"},
  });
}

TEST_F(Sprintf, NumericConversions) {
  check_all({
      {"%d", {num(42)}, "42"},
      {"%i", {num(-7)}, "-7"},
      {"%d", {num(-2147483647 - 1)}, "-2147483648"},
      {"%5d|", {num(42)}, "   42|"},
      {"%-5d|", {num(42)}, "42   |"},
      {"%|6d|", {num(42)}, "  42  |"},
      {"% d", {num(5)}, " 5"},
      {"%+d", {num(5)}, "+5"},
      {"%+d", {num(-5)}, "-5"},
      {"%+ d", {num(5)}, "5"},  // both: neither
      {"%.3d", {num(7)}, "007"},
      {"%6.3d", {num(-7)}, "  -007"},
      {"%o", {num(8)}, "10"},
      {"%x", {num(255)}, "ff"},
      {"%X", {num(255)}, "FF"},
      {"%x", {num(-1)}, "ffffffff"},
      {"%4X|", {num(171)}, "  AB|"},
      // Zero, the extremes and negatives in every base, justified and padded.
      {"%d|%o|%x|%X", {num(0), num(0), num(0), num(0)}, "0|0|0|0"},
      {"%o", {num(-1)}, "37777777777"},
      {"%x|%X|%o", {num(-2147483647 - 1), num(-2147483647 - 1), num(-2147483647 - 1)},
       "80000000|80000000|20000000000"},
      {"%d", {num(2147483647)}, "2147483647"},
      {"%12d|", {num(-2147483647 - 1)}, " -2147483648|"},
      {"%-12d|", {num(-2147483647 - 1)}, "-2147483648 |"},
      {"%|7d|", {num(-42)}, "  -42  |"},
      {"%3d|", {num(-12345)}, "-12345|"},
      {"%'.'8x|", {num(-2)}, "fffffffe|"},
      {"%'.'9X|", {num(48879)}, ".....BEEF|"},
      {"%-'ab'7o|", {num(64)}, "100abab|"},
      {"%012x", {num(-1)}, "0000ffffffff"},
      {"%*d|", {num(4), num(-5)}, "  -5|"},
      {"%+ 4d|", {num(-5)}, "  -5|"},
      {"%c", {num(65)}, "A"},
      {"%3c", {num(65)}, "  A"},
      {"%c", {num(321)}, "A"},  // the low byte
      {"[%c]", {num(0)}, "[]"},  // never a NUL in a string
      {"%f", {real(1.5f)}, "1.500000"},
      {"%.2f", {real(1.5f)}, "1.50"},
      {"%8.3f|", {real(2.25f)}, "   2.250|"},
      {"%+.1f", {real(2.0f)}, "+2.0"},
      {"%f", {real(0.1f)}, "0.100000"},
  });
}

TEST_F(Sprintf, ValuesThroughThePrinter) {
  mapping_t *m = allocate_mapping(0);
  svalue key = cstr("a");
  *find_for_insert(m, &key, false) = num(2);
  svalue mv{};
  mv.type = T_MAPPING;
  mv.u.map = m;
  check_all({
      {"%O", {num(5)}, "5"},
      {"%O", {cstr("a")}, "\"a\""},
      {"%O", {real(2.5f)}, "2.5"},
      {"%-6O|", {cstr("a")}, "\"a\"   |"},
      {"%.4O", {cstr("abcdef")}, "\"abc"},
      {"%O", {arr_value(null_array())}, "({ })"},
      {"%O\n", {arr_value(make_array({num(1), mv}))},
       lines({"({ /* sizeof() == 2 */", "  1,", "  ([ /* sizeof() == 1 */", "    \"a\" : 2,", "  ])", "})"})},
  });
}

TEST_F(Sprintf, ArrayMode) {
  check_all({
      {"%@-4d", {arr_value(ints({1, 2, 3}))}, "1   2   3"},
      {"%@-4d|", {arr_value(ints({1, 2, 3}))}, "1   2   3   |"},
      {"%@d", {arr_value(null_array())}, ""},
      {"<%@s>", {arr_value(make_array({cstr("a"), num(0), mstr("c")}))}, "<a0c>"},
      {"%@*d", {num(3), arr_value(ints({1, 2}))}, "  1  2"},
      {"%@O", {arr_value(make_array({cstr("x"), num(1)}))}, "\"x\"1"},
  });
}

TEST_F(Sprintf, ColumnMode) {
  check_all({
      {"%-=10s", {cstr("the quick brown fox")}, "the quick\nbrown fox"},
      {"%-=10s\n", {cstr("the quick brown fox")}, "the quick\nbrown fox\n"},
      // Continuation lines start where the directive started.
      {"ab%-=10s|\nnext", {cstr("the quick brown fox")}, "abthe quick |\n  brown fox\nnext"},
      {"%=10s", {cstr("the quick brown fox")}, " the quick\n brown fox"},
      // A word longer than the width is cut; a line that fills the width
      // keeps its spaces, and those at a break are dropped.
      {"%-=4s", {cstr("abcdefgh")}, "abcd\nefgh"},
      {"%-=5s", {cstr("ab    cd")}, "ab   \ncd"},
      // The precision narrows the lines inside the field.
      {"%-=8.4s|", {cstr("aa bb cc")}, "aa      |\nbb\ncc"},
      // Newlines of the text end lines and keep the spaces after them; a
      // final one adds an empty line.
      {"%-=10s", {cstr("ab\n cd\n")}, "ab\n cd\n"},
      {"%-=10s", {cstr("ab\ncd")}, "ab\ncd"},
      // A newline right at the width ends that line, not one more.
      {"%-=3s", {cstr("abc\ndef")}, "abc\ndef"},
      // Two columns side by side; the longer one goes on alone.
      {"%-=5s%-=5s\n", {cstr("aaa bbb"), cstr("ccc ddd eee")}, lines({"aaa  ccc", "bbb  ddd", "     eee"})},
      // A one-line column does not linger.
      {"%-=10s|\nx", {cstr("short")}, "short     |\nx"},
      {"%-'.'=6s|", {cstr("ab cdef")}, "ab....|\ncdef"},
      {"%=-*s", {num(4), cstr("aa bb")}, "aa\nbb"},
      // Each element of an array is a column of its own.
      {"%@-=4s\n", {arr_value(make_array({cstr("aa bb"), cstr("cc dd")}))}, lines({"aa  cc", "bb  dd"})},
      // Output columns count from the last newline written, whatever wrote it.
      {"%O%-=4s\n", {arr_value(ints({1})), cstr("aa bb")}, lines({"({ /* sizeof() == 1 */", "  1", "})aa", "  bb"})},
      {"%'\n'3s%-=4s\n", {cstr("x"), cstr("aa bb")}, lines({"", "", "xaa", " bb"})},
  });
}

TEST_F(Sprintf, TableMode) {
  check_all({
      // Columns sized from the longest line: 20 / (1 + 2) = 6, cut to the
      // five lines there are.
      {"%-#20s\n", {cstr("a\nb\nc\nd\ne")}, "a  b  c  d  e\n"},
      // One column of five rows.
      {"%-#10s\n", {cstr("one\ntwo\nthree\nfour\nfive")}, lines({"one", "two", "three", "four", "five"})},
      // Precision: the number of columns, filled column by column.
      {"%-#12.2s\n", {cstr("a\nb\nc\nd\ne")}, lines({"a     d", "b     e", "c"})},
      {"%-#12.2s", {cstr("a\nb\nc\nd\ne\n")}, lines({"a     d", "b     e", "c"}, false)},
      // Right-justified by default.
      {"%#6.2s\n", {cstr("a\nb")}, "  a  b\n"},
      // With a pad string every cell and the remainder are filled.
      {"%'.'-#8.2s|", {cstr("a\nb\nc")}, "a...c...|\nb......."},
      {"%'.'-#9.2s\n", {cstr("a\nb\nc")}, lines({"a...c....", "b........"})},
      // Lines longer than the column are cut to it.
      {"%-#8.2s\n", {cstr("abcdefg\nxy")}, "abcdxy\n"},
      // A table beside plain text: its later rows start at its column.
      {"> %-#4s<\n", {cstr("a\nb")}, "> a   <\n  b\n"},
      {"%-#10s", {cstr("")}, ""},
  });
}

TEST_F(Sprintf, ErrorMessages) {
  check_all({
      {"%d", {}, sprintf_error("More arguments specified than passed.", 0)},
      {"%d %d", {num(1)}, sprintf_error("More arguments specified than passed.", 1)},
      {"%*d", {num(5)}, sprintf_error("More arguments specified than passed.", 1)},
      {"%*d", {cstr("x"), num(1)}, sprintf_error("Incorrect argument type to *.", 0)},
      {"%.*s", {real(1.0f), cstr("x")}, sprintf_error("Incorrect argument type to *.", 0)},
      {"%.d", {num(1)}, sprintf_error("Expected presision not found.", 0)},
      {"%5:s", {cstr("x")}, sprintf_error("Expected presision not found.", 0)},
      {"%.", {num(1)}, sprintf_error("Expected presision not found.", 0)},
      {"%s", {num(1)}, sprintf_error("Incorrect argument to type %s.", 0)},
      {"%s %s", {cstr("a"), arr_value(ints({1}))}, sprintf_error("Incorrect argument to type %s.", 1)},
      {"%=s", {cstr("x")}, sprintf_error("Column/table mode requires a field size.", 0)},
      {"%#s", {cstr("x")}, sprintf_error("Column/table mode requires a field size.", 0)},
      {"%5", {num(1)}, sprintf_error("!feature - undefined type!", 0)},
      {"%y", {num(1)}, sprintf_error("!feature - undefined type!", 0)},
      {"%5%", {num(1)}, sprintf_error("!feature - undefined type!", 0)},
      {"%'ab", {num(1)}, sprintf_error("Unexpected end of format string.", 0)},
      {"%'ab\\", {num(1)}, sprintf_error("Unexpected end of format string.", 0)},
      {"%''d", {num(1)}, sprintf_error("Null pad string specified.", 0)},
      {"%@d", {num(1)}, sprintf_error("Array expected.", 0)},
      {"%70000s", {cstr("x")}, sprintf_error("BUFF_SIZE overflowed...", 0)},
      {"%.70000d", {num(1)}, sprintf_error("BUFF_SIZE overflowed...", 0)},
      {"%2147483647d", {num(1)}, sprintf_error("BUFF_SIZE overflowed...", 0)},
      {"%99999999999999d", {num(1)}, sprintf_error("BUFF_SIZE overflowed...", 0)},
      {"%d", {cstr("x")}, "error: *ERROR: (s)printf(): Incorrect argument type to %d.\n"},
      {"%x", {real(1.0f)}, "error: *ERROR: (s)printf(): Incorrect argument type to %x.\n"},
      {"%f", {num(1)}, "error: *ERROR: (s)printf(): Incorrect argument type to %f.\n"},
      {"%@c", {arr_value(make_array({num(65), cstr("B")}))},
       "error: *ERROR: (s)printf(): Incorrect argument type to %c.\n"},
  });
}

TEST_F(Sprintf, OutputLimit) {
  // 65535 characters fit; one more does not.
  EXPECT_EQ(fmt("%65535s", {cstr("x")}).size(), 65535u);
  EXPECT_EQ(fmt("%65534s%s", {cstr("x"), cstr("yz")}), sprintf_error("BUFF_SIZE overflowed...", 1));
  // A column that grows past the limit line by line.
  std::string words;
  for (int i = 0; i < 40000; i++) words += "ab ";
  svalue w = mstr(words.c_str());
  EXPECT_EQ(fmt("%-=4s", {w}), sprintf_error("BUFF_SIZE overflowed...", 0));
  // The result is a string: never longer than the maximum string length.
  int32_t saved = max_string_length;
  max_string_length = 10;
  EXPECT_EQ(fmt("%10s", {cstr("x")}).size(), 10u);
  EXPECT_EQ(fmt("%11s", {cstr("x")}), sprintf_error("BUFF_SIZE overflowed...", 0));
  max_string_length = saved;
}

TEST_F(Sprintf, AnInterruptedCallLeavesNothingToTheNext) {
  // Pending columns and tables, a converted text and output are all given
  // back when an error cuts the call short (the sanitizer build checks the
  // memory); the next call starts clean.
  EXPECT_EQ(fmt("%-=5s%-#6.2s%O%d", {cstr("aaa bbb ccc"), cstr("a\nb\nc"), arr_value(ints({1})), cstr("x")}),
            "error: *ERROR: (s)printf(): Incorrect argument type to %d.\n");
  EXPECT_EQ(fmt("%-=5s\n%s", {cstr("aaa bbb"), num(1)}), sprintf_error("Incorrect argument to type %s.", 1));
  EXPECT_EQ(fmt("%s|", {cstr("z")}), "z|");
  EXPECT_EQ(fmt("%d", {}), sprintf_error("More arguments specified than passed.", 0));
  EXPECT_EQ(fmt("%-4s|", {cstr("ok")}), "ok  |");
}

namespace {

svalue object_name_result;
std::string nested_message;

// A master whose object_name calls sprintf.
svalue *master_calling_sprintf(const char *, int num_arg) {
  pop_n_elems(num_arg);
  nested_message = fmt("%s", {cstr("inner")});
  object_name_result = cstr("named");
  return &object_name_result;
}

}  // namespace

TEST_F(Sprintf, NotInsideTheMastersObjectName) {
  printer_master_apply_fn saved = printer_master_apply;
  printer_master_apply = master_calling_sprintf;
  svalue ob = object_value(false);
  ob.u.ob->name = int_alloc_cstring("obj/x");
  ob.u.ob->ref++;
  EXPECT_EQ(fmt("%O", {ob}), "obj/x (\"named\")");
  EXPECT_EQ(nested_message, "error: *Illegal to use sprintf() within the object_name() master call.\n");
  EXPECT_FALSE(in_object_name_apply());
  EXPECT_EQ(fmt("%s", {cstr("after")}), "after");
  printer_master_apply = saved;
  ob.u.ob->flags |= O_DESTRUCTED;
  free_cstring(ob.u.ob->name);
  ob.u.ob->name = nullptr;
  free_svalue(&ob);
}

TEST_F(Sprintf, PrintfGoesToTheCommandGiver) {
  object_t *saved = command_giver;
  // Without a command giver nothing is formatted (so no error either).
  command_giver = nullptr;
  push_constant_string("%d");
  push_constant_string("not a number");
  call_efun("printf", 2);
  EXPECT_EQ(sp, sp_at_start);

  svalue player = object_value(false);
  command_giver = player.u.ob;
  testing::internal::CaptureStdout();
  push_constant_string("%s has %d coins\n");
  push_constant_string("Ann");
  push_number(3);
  call_efun("printf", 3);
  push_constant_string("");
  call_efun("printf", 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ann has 3 coins\n");
  EXPECT_EQ(sp, sp_at_start);
  // An error sends nothing.
  push_constant_string("x%d");
  push_constant_string("y");
  EXPECT_EQ(efun_error("printf", 2), "*ERROR: (s)printf(): Incorrect argument type to %d.\n");

  command_giver = saved;
  player.u.ob->flags |= O_DESTRUCTED;
  free_svalue(&player);
}
