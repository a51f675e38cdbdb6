// The efun table, the instruction table and efun dispatch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "compiler/type_word.h"
#include "efuns/efun_dispatch.h"
#include "efuns/efun_table.h"
#include "interpreter/bad_argument.h"
#include "interpreter/error.h"
#include "interpreter/frame.h"
#include "interpreter/instrs.h"
#include "values/stack.h"

namespace {

// The run-time kinds a compile-time type admits.
uint16_t kind_of_type(int32_t t) {
  // The array bit is tested first because it is combined with an element type: TYPE_STRING |
  // TYPE_MOD_ARRAY equals no case below, yet must give T_ARRAY.
  if (t & TYPE_MOD_ARRAY) return T_ARRAY;
  switch (t) {
    case TYPE_ANY: return T_ANY;
    case TYPE_NUMBER: return T_INT;
    case TYPE_STRING: return T_STRING;
    case TYPE_OBJECT: return T_OBJECT;
    case TYPE_MAPPING: return T_MAPPING;
    case TYPE_FUNCTION: return T_FUNCTION;
    case TYPE_REAL: return T_FLOAT;
    case TYPE_BUFFER: return T_BUFFER;
    // A type not listed above adds no bit, so a declared kind that rests on it shows up as a mask
    // mismatch in the catalogue test.
    default: return 0;
  }
}

class EfunTable : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so the table is initialised many times in one process
  // and has to come out the same each time.
  void SetUp() override { init_efun_table(); }
};

// Walks the whole table once to check every entry by itself and collect the codes of the non-alias
// efuns, then a second time to check the aliases against those codes.
TEST_F(EfunTable, CatalogueIsWellFormed) {
  EXPECT_EQ(NUM_PREDEFS, 238);
  std::set<int> codes;
  for (int i = 0; i < NUM_PREDEFS; i++) {
    const efun_def &d = predefs[i];
    SCOPED_TRACE(d.name);
    if (i) {
      // A strict comparison with the previous name rules out duplicates as well as disorder.
      EXPECT_LT(std::strcmp(predefs[i - 1].name, d.name), 0) << "sorted and unique";
    }
    EXPECT_EQ(lookup_predef(d.name), i);
    // The token no longer carries the alias mark at this point, which is why the code below asks
    // efun_is_alias(i) instead of testing the bit.
    EXPECT_EQ(d.token & EFUN_ALIAS_BIT, 0) << "cleared at start-up";
    EXPECT_GE(d.token, EFUN_BASE);
    EXPECT_LE(d.token, LAST_EFUN);
    // A maximum of -1 stands for varargs, where min_args would otherwise look larger than
    // max_args.
    EXPECT_TRUE(d.max_args == -1 || d.min_args <= d.max_args);
    EXPECT_GE(d.min_args, 0);
    if (d.token <= ONE_BYTE_EFUN_LAST) {
      // A single-byte efun takes exactly one argument once defaults are in.
      EXPECT_EQ(d.min_args, 1);
      EXPECT_EQ(d.max_args, 1);
    }
    // min_args counts the argument that the default fills. For this_player both are 1 with default
    // 0, although a caller may write no argument at all.
    if (d.Default != DEFAULT_NONE) {
      EXPECT_EQ(d.min_args, d.max_args) << "the default fills the last argument";
    }
    // A negative index means that the efun has no type lists, which the else branch permits for
    // efuns without arguments.
    if (d.arg_index >= 0) {
      EXPECT_LT(d.arg_index, num_efun_arg_types);
      // One terminated list per declared argument, plus one empty list for
      // varargs; each list's codes admit exactly the kinds of its mask.
      const uint16_t masks[4] = {d.arg_type1, d.arg_type2, d.arg_type3, d.arg_type4};
      int at = d.arg_index, lists = 0;
      int declared = d.max_args == -1 ? -1 : d.max_args;
      // With a fixed maximum the walk stops after max_args lists; with varargs it runs until the
      // empty list. For call_other the lists start at offsets 0 and 4, and the one at 7 is empty,
      // so the walk ends there with lists at 2.
      while (declared == -1 ? true : lists < declared) {
        uint16_t mask = 0;
        int start = at;
        while (efun_arg_types[at]) {
          int32_t t = efun_arg_types[at++];
          mask |= kind_of_type(t);
        }
        at++;
        if (at - 1 == start) break;  // the empty list closing a varargs efun
        // An entry stores four masks. Later lists are still stepped over, so that the closing one
        // is found, but there is nothing to compare them with.
        if (lists < 4) {
          EXPECT_EQ(mask, masks[lists]) << "argument " << lists + 1;
        }
        lists++;
      }
    } else {
      EXPECT_EQ(d.max_args, 0);
    }
    // Aliases are left out before the insertion because they share a code on purpose; what remains
    // must insert each code for the first time.
    if (efun_is_alias(i)) continue;
    EXPECT_TRUE(codes.insert(d.token).second) << "one efun per code";
  }
  EXPECT_EQ(codes.size(), static_cast<size_t>(NUM_EFUN_CODES));
  // Every alias shares a code that belongs to a non-alias efun.
  for (int i = 0; i < NUM_PREDEFS; i++) {
    // This needs its own pass, since an alias can sort before the efun it shares a code with:
    // this_interactive comes before this_player, and both have code 116.
    if (efun_is_alias(i)) {
      EXPECT_TRUE(codes.count(predefs[i].token)) << predefs[i].name;
    }
  }
}

// One expected table entry. The types are the flat run of codes starting at arg_index, with each
// argument's closing 0 written out; an empty vector leaves the type codes unchecked.
struct signature_case {
  const char *name;
  int code, min, max, def, ret;
  uint16_t mask1, mask2, mask3;
  std::vector<int32_t> types;
};

TEST_F(EfunTable, SignaturesAndDefaults) {
  // Pairs that share a code are listed together to show what may differ between them: find_object
  // and load_object both have 249 and the same types, but defaults 0 and 1.
  const signature_case cases[] = {
      {"this_player", 116, 1, 1, 0, TYPE_OBJECT, T_INT, T_ANY, T_ANY, {TYPE_NUMBER, 0}},
      {"this_interactive", 116, 1, 1, 1, TYPE_OBJECT, T_INT, T_ANY, T_ANY, {TYPE_NUMBER, 0}},
      {"find_object", 249, 2, 2, 0, TYPE_OBJECT, T_STRING, T_INT, T_ANY, {TYPE_STRING, 0, TYPE_NUMBER, 0}},
      {"load_object", 249, 2, 2, 1, TYPE_OBJECT, T_STRING, T_INT, T_ANY, {TYPE_STRING, 0, TYPE_NUMBER, 0}},
      {"file_name", 121, 1, 1, DEFAULT_THIS_OBJECT, TYPE_STRING, T_OBJECT, T_ANY, T_ANY, {TYPE_OBJECT, 0}},
      {"eval_cost", 190, 1, 1, -1, TYPE_NUMBER, T_INT, T_ANY, T_ANY, {TYPE_NUMBER, 0}},
      {"add_action", 234, 2, 3, DEFAULT_NONE, TYPE_NOVALUE, T_STRING | T_FUNCTION, T_STRING | T_ARRAY, T_INT,
       {TYPE_STRING, TYPE_FUNCTION, 0, TYPE_STRING, TYPE_STRING | TYPE_MOD_ARRAY, 0, TYPE_NUMBER, 0}},
      {"call_other", 220, 2, -1, DEFAULT_NONE, TYPE_ANY, T_OBJECT | T_STRING | T_ARRAY, T_STRING | T_ARRAY, T_ANY,
       {TYPE_OBJECT, TYPE_STRING, TYPE_OBJECT | TYPE_MOD_ARRAY, 0, TYPE_STRING, TYPE_ANY | TYPE_MOD_ARRAY, 0, 0}},
      {"message", 248, 3, 4, DEFAULT_NONE, TYPE_NOVALUE, T_ANY, T_ANY, T_STRING | T_ARRAY | T_OBJECT | T_INT, {}},
      {"ed", 299, 0, 4, DEFAULT_NONE, TYPE_NOVALUE, T_STRING, T_STRING, T_STRING | T_INT, {}},
      {"commands", 237, 0, 0, DEFAULT_NONE, TYPE_ANY | TYPE_MOD_ARRAY, T_ANY, T_ANY, T_ANY, {}},
      {"pow", 334, 2, 2, DEFAULT_NONE, TYPE_REAL, T_FLOAT, T_FLOAT, T_ANY, {TYPE_REAL, 0, TYPE_REAL, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int i = lookup_predef(c.name);
    // Stops the test when the name is unknown, because the -1 from the lookup would index before
    // the start of the table.
    ASSERT_GE(i, 0);
    const efun_def &d = predefs[i];
    EXPECT_EQ(d.token, c.code);
    EXPECT_EQ(d.min_args, c.min);
    EXPECT_EQ(d.max_args, c.max);
    EXPECT_EQ(d.Default, c.def);
    EXPECT_EQ(d.ret_type, c.ret);
    EXPECT_EQ(d.arg_type1, c.mask1);
    EXPECT_EQ(d.arg_type2, c.mask2);
    EXPECT_EQ(d.arg_type3, c.mask3);
    // Checks as many codes as the case lists, terminators included, so a missing 0 between two
    // arguments is noticed too.
    for (size_t k = 0; k < c.types.size(); k++) EXPECT_EQ(efun_arg_types[d.arg_index + k], c.types[k]) << k;
  }
  EXPECT_EQ(lookup_predef("no_such_efun"), -1);
}

// The table is indexed directly by instruction or efun code, so the literal numbers here pin the
// numbering as well as the names.
TEST_F(EfunTable, InstructionTable) {
  // Each code's entry is its non-alias efun's, whatever the aliases say.
  EXPECT_STREQ(instrs[116].name, "this_player");
  EXPECT_EQ(instrs[116].Default, 0);
  EXPECT_STREQ(instrs[249].name, "find_object");
  EXPECT_EQ(instrs[249].Default, 0);
  EXPECT_STREQ(instrs[301].name, "filter");
  EXPECT_STREQ(instrs[119].name, "sizeof");
  EXPECT_EQ(instrs[EF_write].ret_type, TYPE_NOVALUE);
  EXPECT_EQ(instrs[EF_call_other].max_arg, -1);
  // Instructions: named, with templates, result type -1.
  EXPECT_STREQ(instrs[F_POP].name, "pop");
  EXPECT_STREQ(instrs[F_ADD].name, "+");
  EXPECT_STREQ(instrs[F_SUBTRACT].name, "subtract");
  EXPECT_STREQ(instrs[F_EXPAND_VARARGS].name, "expand_varargs");
  EXPECT_STREQ(instrs[F_CALL].routine, "c_call(%i, %i);\n");
  EXPECT_STREQ(instrs[F_BRANCH].routine, "?\?\?();\n");
  EXPECT_EQ(instrs[F_ADD].ret_type, -1);
  EXPECT_EQ(F_NUMBER, 8);
  EXPECT_EQ(F_SWITCH, 42);
  EXPECT_EQ(F_FUNCTION_CONSTRUCTOR, 107);
  // push and the efun prefixes are unnamed in the table.
  for (int op = F_PUSH; op <= F_EFUNV; op++) EXPECT_EQ(instrs[op].name, nullptr);
  EXPECT_STREQ(get_f_name(2), "<OTHER 2>");
  EXPECT_STREQ(get_f_name(0), "<OTHER 0>");
  EXPECT_STREQ(get_f_name(400), "<OTHER 400>");
  EXPECT_STREQ(get_f_name(EF_allocate), "allocate");
  // A second start-up changes nothing.
  init_num_args();
  EXPECT_EQ(instrs[249].Default, 0);
}

// The third argument, 1, is the offset of the first operand byte, just after the instruction. The
// result counts operand bytes, and -1 means that no size can be given.
TEST_F(EfunTable, OperandSizes) {
  // The count byte 3 plus three one-byte items make 4. When the length is cut to 4, the third item
  // at offset 4 lies outside and the answer is -1.
  const unsigned char push3[] = {F_PUSH, 3, 0x45, 0xC0, 0x01};
  EXPECT_EQ(instr_operand_size(push3, sizeof push3, 1, F_PUSH), 4);
  EXPECT_EQ(instr_operand_size(push3, 4, 1, F_PUSH), -1) << "items past the end";
  // The first operand byte decides how many follow: 0x05 is followed by two more, giving 3, and
  // 0x01 by one more, giving 2.
  const unsigned char fe[] = {F_FOREACH, 0x05, 1, 2};
  EXPECT_EQ(instr_operand_size(fe, sizeof fe, 1, F_FOREACH), 3);
  const unsigned char fe1[] = {F_FOREACH, 0x01, 1};
  EXPECT_EQ(instr_operand_size(fe1, sizeof fe1, 1, F_FOREACH), 2);
  const unsigned char anon[] = {F_FUNCTION_CONSTRUCTOR, 0x48, 1, 2, 9, 0};
  EXPECT_EQ(instr_operand_size(anon, sizeof anon, 1, F_FUNCTION_CONSTRUCTOR), 5);
  const unsigned char bad_kind[] = {F_FUNCTION_CONSTRUCTOR, 7, 0, 0};
  EXPECT_EQ(instr_operand_size(bad_kind, sizeof bad_kind, 1, F_FUNCTION_CONSTRUCTOR), -1);
  // The same bytes are measured under four instructions. The size follows the instruction passed
  // as the last argument, not the byte at offset 0, which stays F_SWITCH throughout.
  const unsigned char sw[] = {F_SWITCH, 0xFE, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(instr_operand_size(sw, sizeof sw, 1, F_SWITCH), 7);
  EXPECT_EQ(instr_operand_size(sw, sizeof sw, 1, F_LOOP_COND_NUMBER), 7);
  EXPECT_EQ(instr_operand_size(sw, sizeof sw, 1, EF_allocate), 0);
  EXPECT_EQ(instr_operand_size(sw, sizeof sw, 1, EF_call_other), -1);
}

// ---- dispatch ----

int seen_num_arg;
// Filled by record_args() and compared by the tests, first argument first. Together with
// seen_num_arg, which the fixture sets to -1, it shows whether and with what a routine ran.
std::vector<std::string> seen_args;

// sp points at the last argument, so the loop counts down from the deepest: with two arguments it
// reads sp - 1 and then sp. It must run before the routine pops them.
void record_args() {
  seen_num_arg = st_num_arg;
  seen_args.clear();
  for (int i = st_num_arg - 1; i >= 0; i--) {
    const svalue *v = sp - i;
    char buf[64];
    if (v->type == T_INT)
      std::snprintf(buf, sizeof buf, "%d", v->u.number);
    else if (v->type == T_STRING)
      std::snprintf(buf, sizeof buf, "\"%s\"", v->u.const_string);
    else
      std::snprintf(buf, sizeof buf, "<%s>", type_name(v->type));
    seen_args.push_back(buf);
  }
}
// Follows the contract of an efun with a result: its arguments are gone and one value, here 42,
// takes their place.
void routine_with_result() {
  record_args();
  pop_n_elems(st_num_arg);
  push_number(42);
}
void routine_without_result() {
  record_args();
  pop_n_elems(st_num_arg);
}

// Lets a test put its own routines in the dispatch table, and puts back both the table and the
// stack height afterwards, so that tests do not affect each other.
class Dispatch : public EfunTable {
 protected:
  void SetUp() override {
    EfunTable::SetUp();
    std::memcpy(saved, efun_table, sizeof saved);
    // The stack height before the test pushes anything. Tests state results relative to it: base +
    // 1 means exactly one value is left.
    base = sp;
    seen_num_arg = -1;
    seen_args.clear();
  }
  void TearDown() override {
    std::memcpy(efun_table, saved, sizeof saved);
    pop_n_elems(static_cast<int>(sp - base));
  }
  // The routine table begins at EFUN_BASE, while callers use the full instruction code, so the
  // base is taken off.
  void set_routine(int code, efun_routine r) { efun_table[code - EFUN_BASE] = r; }
  // The message raised by f, or "" when it returns.
  template <typename F>
  std::string raised(F f) {
    // After an error the stack is cut back to base, which also drops values pushed before the
    // call. After a normal return it is left alone, so the result can be inspected.
    try {
      f();
    } catch (const marl_error &e) {
      pop_n_elems(static_cast<int>(sp - base));
      return e.message;
    }
    return "";
  }
  efun_routine saved[NUM_EFUN_CODES];
  svalue *base;
};

TEST_F(Dispatch, ChecksKindsBeforeTheRoutineRuns) {
  set_routine(EF_allocate, routine_with_result);
  push_constant_string("abc");
  EXPECT_EQ(raised([] { dispatch_efun(EF_allocate, 1, 1); }),
            "*Bad argument 1 to allocate()\nExpected: int Got: \"abc\".\n");
  EXPECT_EQ(seen_num_arg, -1) << "the routine did not run";

  set_routine(EF_message, routine_with_result);
  push_number(1);
  push_number(2);
  push_real(3.5f);
  // The first two arguments of message take any kind, so the numbers pass and the third is
  // reported. The kinds are named in the message's own order, not in the order of the signature.
  EXPECT_EQ(raised([] { dispatch_efun(EF_message, 3, 3); }),
            "*Bad argument 3 to message()\nExpected: int or string or array or object Got: 3.5.\n");

  set_routine(EF_pow, routine_with_result);
  push_real(2.5f);
  push_number(2);
  // An integer is not converted for a float parameter: the 2 is refused even though its value
  // would fit.
  EXPECT_EQ(raised([] { dispatch_efun(EF_pow, 2, 2); }), "*Bad argument 2 to pow()\nExpected: float Got: 2.\n");
}

TEST_F(Dispatch, PassesCheckedArgumentsToTheRoutine) {
  set_routine(EF_allocate, routine_with_result);
  push_number(7);
  dispatch_efun(EF_allocate, 1, 1);
  EXPECT_EQ(seen_num_arg, 1);
  ASSERT_EQ(sp, base + 1);
  EXPECT_EQ(sp->u.number, 42);
  // An efun without a result leaves nothing on the evaluator's path.
  set_routine(EF_write, routine_without_result);
  push_constant_string("hi");
  dispatch_efun(EF_write, 1, 1);
  // The height is unchanged by write: the 42 from allocate is still there, the string was consumed
  // and nothing was added.
  EXPECT_EQ(sp, base + 1);
}

TEST_F(Dispatch, VarargsChecksOnlyTheFirstMinArgs) {
  set_routine(EF_replace_string, routine_with_result);
  push_constant_string("a");
  push_constant_string("b");
  push_constant_string("c");
  push_number(4);
  push_number(5);
  // Five values are passed but the number to check is min_arg, where the fixed-count tests above
  // give the same number twice.
  dispatch_efun(EF_replace_string, 5, instrs[EF_replace_string].min_arg);
  EXPECT_EQ(seen_num_arg, 5);
  EXPECT_EQ(sp, base + 1);
  push_constant_string("a");
  push_number(2);
  push_constant_string("c");
  push_number(4);
  EXPECT_EQ(raised([] { dispatch_efun(EF_replace_string, 4, instrs[EF_replace_string].min_arg); }),
            "*Bad argument 2 to replace_string()\nExpected: string Got: 2.\n");
}

TEST_F(Dispatch, EfunCallFillsDefaultsAndCounts) {
  set_routine(EF_this_player, routine_with_result);
  // No argument is pushed, yet the routine sees one: the default 0 of this_player is put on the
  // stack before the routine runs.
  call_efun(EF_this_player, 0);
  EXPECT_EQ(seen_num_arg, 1);
  EXPECT_EQ(seen_args, std::vector<std::string>{"0"});
  pop_stack();

  // The this_object() default without a current object is 0, which the
  // kind check then refuses.
  ASSERT_EQ(current_object, nullptr);
  set_routine(EF_file_name, routine_with_result);
  EXPECT_EQ(raised([] { call_efun(EF_file_name, 0); }),
            "*Bad argument 1 to file_name()\nExpected: object Got: 0.\n");

  // An efun without a result yields 0 through this path.
  set_routine(EF_tell_object, routine_without_result);
  push_number(0);
  push_constant_string("x");
  EXPECT_EQ(raised([] { call_efun(EF_tell_object, 2); }),
            "*Bad argument 1 to tell_object()\nExpected: object Got: 0.\n");
  set_routine(EF_write, routine_without_result);
  push_constant_string("x");
  call_efun(EF_write, 1);
  // One value stands where the argument was, although routine_without_result pushed nothing.
  ASSERT_EQ(sp, base + 1);
  EXPECT_EQ(sp->type, T_INT);
  EXPECT_EQ(sp->u.number, 0);
  pop_stack();

  push_number(1);
  push_number(2);
  push_number(3);
  // tell_object takes two arguments, so three are too many. raised() then clears them, and the
  // next call really starts with none.
  EXPECT_EQ(raised([] { call_efun(EF_tell_object, 3); }), "*Too many arguments to efun tell_object in efun pointer.\n");
  EXPECT_EQ(raised([] { call_efun(EF_tell_object, 0); }), "*Too few arguments to efun tell_object in efun pointer.\n");
}

TEST_F(Dispatch, MissingRoutineNamesTheEfun) {
  set_routine(EF_allocate, nullptr);
  push_number(3);
  EXPECT_EQ(raised([] { dispatch_efun(EF_allocate, 1, 1); }), "*Efun allocate() is not available in this driver.\n");
  // An alias names the efun whose instruction it shares.
  set_routine(EF_this_player, nullptr);
  // Both efuns have code 116, so a missing routine can only be reported under the name that the
  // instruction table holds for that code.
  EXPECT_EQ(raised([] { call_efun(EF_this_interactive, 0); }),
            "*Efun this_player() is not available in this driver.\n");
}

TEST_F(Dispatch, ArgumentErrorsOfOperators) {
  svalue v = make_real(1.5f);
  // Operators appear by bare name and efuns with parentheses; a code without a name falls back to
  // the <OTHER n> form.
  EXPECT_EQ(raised([&] { bad_argument(&v, T_INT | T_STRING, 2, F_ADD); }),
            "*Bad argument 2 to +\nExpected: int or string Got: 1.5.\n");
  EXPECT_EQ(raised([] { bad_arg(1, EF_sizeof); }), "*Bad argument 1 to sizeof()\n");
  EXPECT_EQ(raised([&] { bad_argument(&v, T_ARRAY, 1, 2); }),
            "*Bad argument 1 to <OTHER 2>\nExpected: array Got: 1.5.\n");
}

// Not a check: lists the efuns whose routines have not been written, so
// that none is forgotten.
TEST_F(EfunTable, ListEfunsStillMissing) {
  // Nothing is asserted, so the list cannot fail a run. Aliases are skipped since they would
  // repeat an efun already counted.
  std::string line = "efuns without a routine:";
  for (int i = 0; i < NUM_PREDEFS; i++) {
    if (efun_is_alias(i) || find_efun_routine(predefs[i].name)) continue;
    line += " ";
    line += predefs[i].name;
  }
  std::printf("%s\n", line.c_str());
}

}  // namespace
