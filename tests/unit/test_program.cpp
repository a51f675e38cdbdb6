// The program block: building, reading back, size, checks, references and
// line numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler/program.h"
#include "compiler/program_build.h"
#include "compiler/string_ids.h"
#include "driver/xalloc.h"
#include "efuns/efun_dispatch.h"
#include "efuns/efun_table.h"
#include "interpreter/instrs.h"
#include "objects/object.h"
#include "objects/objlist.h"
#include "values/stack.h"
#include "values/outbuf.h"
#include "values/stralloc.h"

namespace {

// Shared strings held for the duration of a test.
struct strings_held {
  // One entry per call, not per text: asking for "base.c" twice takes two references, and the
  // destructor gives both back.
  std::vector<char *> held;
  char *operator()(const char *text) {
    char *s = make_shared_string(text);
    held.push_back(s);
    return s;
  }
  ~strings_held() {
    for (char *s : held) free_string(s);
  }
};

// For a function defined in the program itself. f_index is the position in the piece list handed
// to build_program, which rewrites it to the position after sorting.
runtime_function_t own_entry(int args, int locals, int f_index) {
  runtime_function_t r{};
  r.def.num_arg = static_cast<uint8_t>(args);
  r.def.num_local = static_cast<uint8_t>(locals);
  r.def.f_index = static_cast<uint16_t>(f_index);
  return r;
}
// For a function taken from an inherited program: which inherit, and the runtime index there. It
// occupies the same four bytes as the own form, so FUNC_INHERITED in the parallel flags array has
// to tell which one applies.
runtime_function_t inherited_entry(int inherit, int index) {
  runtime_function_t r{};
  r.inh.inherit_index = static_cast<uint16_t>(inherit);
  r.inh.index = static_cast<uint16_t>(index);
  return r;
}

// A base program: create(), query(x), a prototype that an inherited
// definition replaced (discarded), two variables, a class, strings.
struct base_shape {
  strings_held s;
  std::vector<unsigned char> code{1, 2, 3, 4, 5};  // 5 bytes: rounds up to 8
  std::vector<compiler_function_piece> fns;
  std::vector<runtime_function_t> rfs;
  std::vector<uint16_t> flags;
  std::vector<char *> strs;
  std::vector<char *> vnames;
  std::vector<uint16_t> vtypes;
  // Names are indices into strs: 2 is "point", and its two members are 3, "x", and 4, "names".
  class_def_t cls[1] = {{2, 0, 2, 0}};
  class_member_entry_t members[2] = {{3, TYPE_NUMBER}, {4, TYPE_STRING | TYPE_MOD_ARRAY}};
  program_pieces pc;

  // A piece gives name, type, runtime index, code address, whether it is discarded, and where its
  // saved argument types start, with -1 for none.
  base_shape() {
    // Piece order differs from the sorted order on purpose.
    fns = {
        {s("query"), TYPE_NUMBER, 1, 3, false, -1},
        {s("old_proto"), TYPE_VOID, 0, 0, true, -1},
        {s("#global_init#"), TYPE_VOID, 2, 4, false, -1},
        {s("create"), TYPE_VOID, 0, 0, false, -1},
    };
    // Runtime order is create, query, #global_init#, pointing at pieces 3, 0 and 2. These must
    // agree with the runtime indices 0, 1 and 2 in the pieces themselves. No entry may point at
    // piece 1, the discarded prototype.
    rfs = {own_entry(0, 2, 3), own_entry(1, 0, 0), own_entry(0, 0, 2)};
    flags = {DECL_PUBLIC, FUNC_STRICT_TYPES, FUNC_STRICT_TYPES | DECL_PRIVATE};
    strs = {s("base.c"), s("hello"), s("point"), s("x"), s("names")};
    vnames = {s("alpha"), s("beta")};
    vtypes = {TYPE_NUMBER, TYPE_STRING | DECL_STATIC};
    // The pieces hold plain pointers into the vectors of this object. A vector that is resized
    // later must be assigned to pc again, and the object must not be copied before a build.
    pc.name = s("base.c");
    pc.code = code.data();
    pc.code_size = code.size();
    pc.functions = fns.data();
    pc.num_functions = fns.size();
    pc.runtime_functions = rfs.data();
    pc.function_flags = flags.data();
    pc.num_runtime_functions = rfs.size();
    pc.classes = cls;
    pc.num_classes = 1;
    pc.class_members = members;
    pc.num_class_members = 2;
    pc.strings = strs.data();
    pc.num_strings = strs.size();
    pc.variable_names = vnames.data();
    pc.variable_types = vtypes.data();
    pc.num_variables = vnames.size();
    // Own and inherited variables together; without inherits it equals num_variables.
    pc.num_variables_total = vnames.size();
    pc.heart_beat = -1;
  }
  // Reads pc anew on each call, so a test can change the pieces first and then build.
  program_t *build() {
    const char *why = nullptr;
    program_t *p = build_program(pc, &why);
    EXPECT_NE(p, nullptr) << (why ? why : "");
    return p;
  }
};

// A program inheriting `base`: its functions first (without #global_init#),
// then its own heart_beat; one own variable after the inherited two.
struct derived_shape {
  strings_held s;
  std::vector<unsigned char> code = std::vector<unsigned char>(10, 0);
  std::vector<compiler_function_piece> fns;
  std::vector<runtime_function_t> rfs;
  std::vector<uint16_t> flags;
  std::vector<char *> strs;
  std::vector<char *> vnames;
  std::vector<uint16_t> vtypes{TYPE_OBJECT};
  std::vector<inherit_piece> inh;
  std::vector<uint16_t> arg_types{TYPE_NUMBER, TYPE_STRING};
  program_pieces pc;

  // The base must already be built. Building the derived program takes a reference to it, which is
  // dropped when the derived program is freed.
  explicit derived_shape(program_t *base) {
    fns = {{s("heart_beat"), TYPE_VOID, 2, 0, false, 0}};
    // Entries 0 and 1 stand for create and query of the base; entry 2 is the own heart_beat,
    // compiler function 0 of this program. The flags below must mark the first two as inherited.
    rfs = {inherited_entry(0, 0), inherited_entry(0, 1), own_entry(2, 1, 0)};
    flags = {FUNC_INHERITED, FUNC_INHERITED, 0};
    strs = {s("derived.c")};
    vnames = {s("gamma")};
    // Both index offsets are 0 because the inherited functions and variables come first. The own
    // variable gamma therefore gets index 2.
    inh = {{base, 0, 0, 0}};
    pc.name = s("derived.c");
    pc.code = code.data();
    pc.code_size = code.size();
    pc.functions = fns.data();
    pc.num_functions = fns.size();
    pc.runtime_functions = rfs.data();
    pc.function_flags = flags.data();
    pc.num_runtime_functions = rfs.size();
    pc.strings = strs.data();
    pc.num_strings = strs.size();
    pc.variable_names = vnames.data();
    pc.variable_types = vtypes.data();
    pc.num_variables = 1;
    pc.num_variables_total = 3;
    pc.inherits = inh.data();
    pc.num_inherits = 1;
    pc.argument_types = arg_types.data();
    pc.num_argument_types = arg_types.size();
    // A runtime index, not a compiler one: heart_beat is piece 0 but runtime entry 2.
    pc.heart_beat = 2;
  }
};

// Rounds up to a multiple of four, as the block does for sections that do not end on one: 5 and 6
// give 8, 10 gives 12.
int r4(int n) { return (n + 3) & ~3; }

// Notes the global counts before each test and compares them afterwards, so a program left over or
// a string id released too seldom or too often fails the test that caused it. Each test must free
// its programs before its body ends; the locals of the body are gone by the time TearDown runs.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ids_before = string_ids_in_use();
    bytes_before = total_prog_block_size;
    blocks_before = total_num_prog_blocks;
  }
  void TearDown() override {
    EXPECT_EQ(string_ids_in_use(), ids_before) << "every string id was released";
    EXPECT_EQ(total_prog_block_size, bytes_before);
    EXPECT_EQ(total_num_prog_blocks, blocks_before);
  }
  uint32_t ids_before;
  int32_t bytes_before, blocks_before;
};

TEST_F(ProgramTest, TablesReadBackThroughAccessors) {
  base_shape b;
  program_t *p = b.build();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ref_count, 1u);
  EXPECT_EQ(p->funp_ref_count, 0u);
  EXPECT_GT(p->id, 0);
  EXPECT_EQ(find_program_by_id(p->id), p);
  EXPECT_EQ(p->line_swap_pos, -1);
  EXPECT_STREQ(program_name(p), "base.c");
  EXPECT_EQ(p->code_size, 5);
  EXPECT_EQ(std::memcmp(program_code(p), b.code.data(), 5), 0);

  // The discarded prototype is gone; '#' names sort last.
  ASSERT_EQ(p->num_compiler_functions, 3);
  // Only this slot is certain. The other two are ordered by name id, which depends on when the
  // strings got their ids and not on their spelling, so the test finds them by name.
  EXPECT_STREQ(compiler_function_name(p, 2), "#global_init#");
  EXPECT_LT(program_compiler_functions(p)[0].name, program_compiler_functions(p)[1].name);
  for (const char *name : {"create", "query", "#global_init#"}) {
    int i = lookup_compiler_function(p, findstring(name));
    ASSERT_GE(i, 0) << name;
    EXPECT_STREQ(compiler_function_name(p, i), name);
    // The runtime entry points back at the sorted compiler entry.
    int ri = program_compiler_functions(p)[i].runtime_index;
    // Follows the links in both directions: compiler entry to runtime entry and back. Both indices
    // had to be rewritten together when the pieces were sorted and the prototype dropped.
    EXPECT_EQ(program_runtime_functions(p)[ri].def.f_index, i) << name;
    EXPECT_STREQ(function_name(p, ri), name);
  }
  EXPECT_EQ(lookup_compiler_function(p, findstring("old_proto")), -1);
  int q = lookup_compiler_function(p, findstring("query"));
  EXPECT_EQ(program_compiler_functions(p)[q].address, 3u);
  EXPECT_EQ(program_compiler_functions(p)[q].type, TYPE_NUMBER);
  EXPECT_EQ(program_runtime_functions(p)[1].def.num_arg, 1);
  EXPECT_EQ(program_function_flags(p)[2], FUNC_STRICT_TYPES | DECL_PRIVATE);

  ASSERT_EQ(p->num_strings, 5);
  EXPECT_STREQ(program_string(p, 1), "hello");
  // Index 5 is one past the five strings; the accessor answers null instead of reading on.
  EXPECT_EQ(program_string(p, 5), nullptr);
  EXPECT_EQ(p->num_classes, 1);
  EXPECT_EQ(program_num_class_members(p), 2u);
  EXPECT_STREQ(program_string(p, program_classes(p)[0].name), "point");
  EXPECT_EQ(program_class_members(p)[1].type, TYPE_STRING | TYPE_MOD_ARRAY);
  EXPECT_STREQ(variable_name(p, 0), "alpha");
  EXPECT_STREQ(variable_name(p, 1), "beta");
  EXPECT_EQ(variable_name(p, 2), nullptr);
  EXPECT_EQ(program_variable_types(p)[1], TYPE_STRING | DECL_STATIC);
  // Tables are given as offsets from the start of the block. The header lies there, so 0 is free
  // to mean that there is no table.
  EXPECT_EQ(p->inherits, 0u) << "no inherits, no inherit table";
  EXPECT_EQ(program_inherits(p), nullptr);
  EXPECT_EQ(p->argument_types, 0u);
  EXPECT_EQ(p->heart_beat, -1);

  // The low bits of a class type are an index into the class table: 0 is "point", while 5 lies
  // beyond the single class and prints a question mark. DECL_HIDDEN adds no word, and each text
  // ends in a space so that a name can follow.
  struct {
    uint16_t type;
    const char *text;
  } names[] = {
      {TYPE_NUMBER, "int "},
      {TYPE_STRING | TYPE_MOD_ARRAY, "string * "},
      {TYPE_ANY | TYPE_MOD_ARRAY | DECL_STATIC | DECL_VARARGS, "static varargs mixed * "},
      {TYPE_NOVALUE | DECL_HIDDEN | DECL_PRIVATE | DECL_NOMASK, "nomask private void "},
      {TYPE_MOD_CLASS | 0, "class point "},
      {TYPE_MOD_CLASS | TYPE_MOD_ARRAY | 0 | DECL_PROTECTED | DECL_PUBLIC, "protected public class point * "},
      {TYPE_MOD_CLASS | 5, "class ? "},
  };
  for (const auto &n : names) {
    outbuffer_t out;
    outbuf_zero(&out);
    append_type_name(&out, p, n.type);
    EXPECT_STREQ(out.buffer, n.text);
    outbuf_free(&out);
  }
  free_prog(p, 1);
}

TEST_F(ProgramTest, InheritanceNamesAndReferences) {
  base_shape b;
  program_t *base = b.build();
  derived_shape d(base);
  program_t *der = build_program(d.pc, nullptr);
  ASSERT_NE(der, nullptr);
  EXPECT_EQ(base->ref_count, 2u) << "epilog + inheritance";
  EXPECT_EQ(inherit_program(&program_inherits(der)[0]), base);
  EXPECT_STREQ(function_name(der, 0), "create");
  EXPECT_STREQ(function_name(der, 1), "query");
  EXPECT_STREQ(function_name(der, 2), "heart_beat");
  EXPECT_EQ(function_name(der, 3), nullptr);
  EXPECT_EQ(der->heart_beat, 2);
  const program_t *def = nullptr;
  int di = -1;
  // Entry 1 of the derived program leads through inherit 0 to entry 1 of the base, which is an own
  // entry there. The search ends with that program and its index.
  ASSERT_TRUE(resolve_function(der, 1, &def, &di));
  EXPECT_EQ(def, base);
  EXPECT_EQ(di, 1);
  EXPECT_STREQ(variable_name(der, 0), "alpha");
  EXPECT_STREQ(variable_name(der, 1), "beta");
  EXPECT_STREQ(variable_name(der, 2), "gamma");
  // Two inherited and one own variable make indices 0 to 2 valid.
  EXPECT_EQ(variable_name(der, 3), nullptr);
  ASSERT_NE(program_argument_type_start(der), nullptr);
  EXPECT_EQ(program_num_argument_types(der), 2u);
  EXPECT_EQ(program_argument_types(der)[1], TYPE_STRING);
  // heart_beat is the only compiler function, and its argument types begin at position 0 of the
  // shared list.
  EXPECT_EQ(program_argument_type_start(der)[0], 0);

  // The base outlives its own last object while the derived program holds it.
  int32_t base_id = base->id, der_id = der->id;
  // Drops the reference from the build and leaves the one the derived program holds, 2 to 1. From
  // here on the programs are looked up by the saved ids, since the pointers are not valid once the
  // blocks are gone.
  free_prog(base, 1);
  EXPECT_EQ(find_program_by_id(base_id), base);
  free_prog(der, 1);
  EXPECT_EQ(find_program_by_id(der_id), nullptr);
  EXPECT_EQ(find_program_by_id(base_id), nullptr);
}

// A program has two counts, one for ordinary references and one for function pointers, and it
// stays until both are zero.
TEST_F(ProgramTest, FunctionPointersKeepTheProgram) {
  base_shape b;
  program_t *p = b.build();
  int32_t id = p->id;
  reference_prog_funp(p);
  free_prog(p, 1);
  EXPECT_EQ(find_program_by_id(id), p) << "a function pointer still refers to it";
  // The first count may be zero while the block is still in use, so it alone does not decide
  // whether the program exists.
  EXPECT_EQ(p->ref_count, 0u);
  free_prog_funp(p);
  EXPECT_EQ(find_program_by_id(id), nullptr);
}

// Each of 5000 programs inherits the one before it, so freeing the last sets off the release of
// all the others. One nested call per link would use up stack in proportion to the chain.
TEST_F(ProgramTest, LongInheritChainIsFreedWithoutRecursion) {
  strings_held s;
  std::vector<program_t *> chain;
  char *name = s("link.c");
  std::vector<char *> strs{name};
  for (int i = 0; i < 5000; i++) {
    // Lives for one round of the loop, which is enough because the builder takes what it needs
    // from the pieces during the call.
    inherit_piece ip{chain.empty() ? nullptr : chain.back(), 0, 0, 0};
    program_pieces pc;
    pc.name = name;
    pc.strings = strs.data();
    pc.num_strings = 1;
    pc.inherits = &ip;
    pc.num_inherits = chain.empty() ? 0 : 1;
    // The build must come before the free_prog of the previous link below: it adds the reference
    // that keeps that link alive. The other way round the count would drop to zero first.
    program_t *p = build_program(pc, nullptr);
    ASSERT_NE(p, nullptr);
    // Only the next link keeps each program.
    if (!chain.empty()) free_prog(chain.back(), 1);
    chain.push_back(p);
  }
  int32_t first = chain.front()->id;
  free_prog(chain.back(), 1);
  // The first program is the last one reached, so its absence shows that the release went through
  // the whole chain.
  EXPECT_EQ(find_program_by_id(first), nullptr);
}

struct size_case {
  const char *what;
  std::function<void(program_pieces &)> adjust;
};

TEST_F(ProgramTest, TotalSizeFollowsTheSectionFormula) {
  base_shape b;
  program_t *base = b.build();
  // Base: header, code 5 -> 8, 3 compiler functions, 3 runtime entries and
  // flags, one class with two members, 5 strings, two variables.
  EXPECT_EQ(base->total_size, 100 + 8 + 12 * 3 + 4 * 3 + r4(2 * 3) + 8 + 4 * 2 + 4 * 5 + 4 * 2 + r4(2 * 2));
  // The sections add up to 100 + 8 + 36 + 12 + 8 + 8 + 8 + 20 + 8 + 4 = 212. program_block_size
  // has to reach the same figure from the pieces alone.
  EXPECT_EQ(base->total_size, static_cast<int32_t>(program_block_size(b.pc)));
  derived_shape d(base);
  // The derived block comes to 100 + 12 + 12 + 4 + 4 + 12 + 8 + 4 + 4 + 4 + 12 = 176 bytes.
  program_t *der = build_program(d.pc, nullptr);
  // Derived: code 10 -> 12, one compiler function, saved types (2 types,
  // 1 start), 3 runtime entries, 1 string, 1 variable, 1 inherit.
  EXPECT_EQ(der->total_size,
            100 + 12 + 12 + r4(2 * 2) + r4(2 * 1) + 4 * 3 + r4(2 * 3) + 4 * 1 + 4 * 1 + r4(2 * 1) + 12);
  // An empty program is its header.
  strings_held s;
  program_pieces empty;
  empty.name = s("empty.c");
  program_t *e = build_program(empty, nullptr);
  EXPECT_EQ(e->total_size, 100);
  // With no tables at all, each offset and count must be accepted as zero and the header must
  // account for the entire block.
  EXPECT_TRUE(validate_program_block(program_base(e), 100, true, nullptr));
  EXPECT_EQ(total_prog_block_size, bytes_before + base->total_size + der->total_size + 100);
  EXPECT_EQ(total_num_prog_blocks, blocks_before + 3);

  program_info_figures f{};
  add_program_info(&f, der);
  EXPECT_EQ(f.header, 100);
  // Six bytes for each runtime entry with its flags, 4 + 2, and twelve for each compiler function.
  // The figures leave out the padding between sections; it is contained in the total.
  EXPECT_EQ(f.functions, 6 * 3 + 12 * 1);
  EXPECT_EQ(f.vars, 6);
  EXPECT_EQ(f.inherits, 12);
  EXPECT_EQ(f.saved_types, 2 * 1 + 2 * (0 + 2)) << "start 0 plus heart_beat's two arguments";
  EXPECT_EQ(f.total, der->total_size);
  // Adds to the figures already there, so from here on f covers both programs. The derived one has
  // no classes, which is why the class figure is the base's alone: 8 for the class and 4 for each
  // member.
  add_program_info(&f, base);
  EXPECT_EQ(f.classes, 8 + 4 * 2);
  outbuffer_t out;
  outbuf_zero(&out);
  print_program_info(&out, &f);
  std::string text = out.buffer;
  outbuf_free(&out);
  // Two headers make 200, and the code is the unrounded 10 + 5.
  EXPECT_EQ(text.rfind("\nheader size: 200\ncode size: 15\n", 0), 0u) << text;
  // Six bytes come from the derived program and six from the base: two for each of its three
  // compiler functions, although it has no argument types.
  EXPECT_NE(text.find("saved type size: 12\n\ntotal size: "), std::string::npos) << text;

  free_prog(e, 1);
  free_prog(der, 1);
  free_prog(base, 1);
}

TEST_F(ProgramTest, BoundsOfTheFormatAreCompileErrors) {
  base_shape b;
  // One byte more than a 16-bit size can express; 65535 is the largest that is accepted.
  std::vector<unsigned char> big(65536, 0);
  b.pc.code = big.data();
  b.pc.code_size = big.size();
  const char *why = nullptr;
  EXPECT_EQ(build_program(b.pc, &why), nullptr);
  EXPECT_STREQ(why, "Program too large: more than 65535 bytes of code.");
  b.pc.code_size = 65535;
  program_t *p = build_program(b.pc, &why);
  ASSERT_NE(p, nullptr) << "65535 bytes still fit";
  free_prog(p, 1);

  base_shape c;
  std::vector<runtime_function_t> bad = c.rfs;
  bad[0].def.f_index = 1;  // the discarded prototype
  c.pc.runtime_functions = bad.data();
  // A refused build must leave nothing behind. No program is freed for it here, and TearDown would
  // notice string ids or block counts that were not undone.
  EXPECT_EQ(build_program(c.pc, &why), nullptr);
  EXPECT_STREQ(why, "Inconsistent program: function entry without a definition.");
}

// ---- checks of blocks read back ----

struct corruption {
  const char *what;
  // Changes a copy of a valid block in place, by one field.
  std::function<void(program_t *)> apply;
  // True for damage that shows only when string ids and inherited programs are looked up. Such a
  // block still passes the check when its third argument is false.
  bool references_only;
};

TEST_F(ProgramTest, ValidatorRejectsCorruptedBlocks) {
  base_shape b;
  program_t *base = b.build();
  derived_shape d(base);
  program_t *der = build_program(d.pc, nullptr);
  // Both blocks must pass undamaged, or the refusals below would prove nothing.
  ASSERT_TRUE(validate_program_block(program_base(der), der->total_size, true, nullptr));
  ASSERT_TRUE(validate_program_block(program_base(base), base->total_size, true, nullptr));

  // Several cases lie just beyond a limit of the derived program: it has 10 bytes of code, so
  // address 10 is one too far, as are runtime index 3 of 3 entries, compiler index 1 of 1 and
  // heart_beat equal to the number of runtime entries.
  const corruption cases[] = {
      {"total_size", [](program_t *p) { p->total_size += 4; }, false},
      {"negative total_size", [](program_t *p) { p->total_size = -1; }, false},
      {"code offset", [](program_t *p) { p->code += 4; }, false},
      {"code size", [](program_t *p) { p->code_size = 60000; }, false},
      {"string count", [](program_t *p) { p->num_strings++; }, false},
      {"runtime count", [](program_t *p) { p->num_runtime_functions = 65535; }, false},
      {"string offset inside the members", [](program_t *p) { p->strings -= 4; }, false},
      {"inherit offset", [](program_t *p) { p->inherits += 12; }, false},
      {"argument types without starts", [](program_t *p) { p->argument_type_start = 0; }, false},
      {"heart_beat", [](program_t *p) { p->heart_beat = p->num_runtime_functions; }, false},
      {"own variables", [](program_t *p) { p->num_variables = 4; }, false},
      {"compiler runtime index", [](program_t *p) { program_compiler_functions(p)[0].runtime_index = 3; }, false},
      {"compiler address", [](program_t *p) { program_compiler_functions(p)[0].address = 10; }, false},
      {"compiler type class", [](program_t *p) { program_compiler_functions(p)[0].type = TYPE_MOD_CLASS | 3; }, false},
      {"runtime compiler index", [](program_t *p) { program_runtime_functions(p)[2].def.f_index = 1; }, false},
      {"runtime inherit index", [](program_t *p) { program_runtime_functions(p)[0].inh.inherit_index = 1; }, false},
      {"flag makes an own entry inherited", [](program_t *p) { program_function_flags(p)[2] |= FUNC_INHERITED; }, false},
      {"argument type start", [](program_t *p) { program_argument_type_start(p)[0] = 1; }, false},
      {"inherit function offset", [](program_t *p) { program_inherits(p)[0].function_index_offset = 4; }, false},
      {"inherit variable offset", [](program_t *p) { program_inherits(p)[0].variable_index_offset = 4; }, false},
      {"string id", [](program_t *p) { program_strings(p)[0] = 0; }, true},
      {"name id", [](program_t *p) { p->name = 0x7fffffff; }, true},
      {"function name id", [](program_t *p) { program_compiler_functions(p)[0].name = 0; }, true},
      {"inherited program id", [](program_t *p) { program_inherits(p)[0].prog = 0x7ffffff0; }, true},
      {"inherited function index", [](program_t *p) { program_runtime_functions(p)[1].inh.index = 3; }, true},
      {"inherited variables", [](program_t *p) { program_inherits(p)[0].variable_index_offset = 2; }, true},
  };
  // A copied block is complete in itself because its tables are found by offset. It holds no
  // references of its own, so it is released with xfree; free_prog would give up strings and a
  // base that belong to the real program.
  unsigned char *copy = static_cast<unsigned char *>(xalloc(der->total_size));
  for (const auto &c : cases) {
    // A fresh copy for each case, so that damage does not add up.
    std::memcpy(copy, program_base(der), der->total_size);
    program_t *p = reinterpret_cast<program_t *>(copy);
    c.apply(p);
    const char *why = nullptr;
    EXPECT_FALSE(validate_program_block(copy, der->total_size, true, &why)) << c.what;
    EXPECT_NE(why, nullptr) << c.what;
    // An example is the variable offset. An offset of 4 exceeds the total of 3 and is wrong by
    // itself. An offset of 2 looks possible until the base is consulted: its two variables would
    // then need 4 places.
    if (c.references_only) {
      EXPECT_TRUE(validate_program_block(copy, der->total_size, false, nullptr)) << c.what;
    }
  }
  // A block shorter than its header, or than total_size says.
  std::memcpy(copy, program_base(der), der->total_size);
  // 60 bytes do not even hold the 100-byte header, so the size has to be checked before a field is
  // read.
  EXPECT_FALSE(validate_program_block(copy, 60, false, nullptr));
  EXPECT_FALSE(validate_program_block(copy, der->total_size - 4, false, nullptr));
  xfree(copy);

  // The class tables are checked in the base.
  copy = static_cast<unsigned char *>(xalloc(base->total_size));
  const corruption class_cases[] = {
      {"class name", [](program_t *p) { program_classes(p)[0].name = 5; }, false},
      {"class members", [](program_t *p) { program_classes(p)[0].size = 3; }, false},
      {"member name", [](program_t *p) { program_class_members(p)[0].name = 9; }, false},
      {"member type", [](program_t *p) { program_class_members(p)[0].type = 11; }, false},
      {"inherit table where none", [](program_t *p) { p->inherits = p->variable_types; }, false},
  };
  for (const auto &c : class_cases) {
    std::memcpy(copy, program_base(base), base->total_size);
    c.apply(reinterpret_cast<program_t *>(copy));
    // Checked without references: string index 5 of 5 or a class with 3 of 2 members can be
    // recognized from the block alone.
    EXPECT_FALSE(validate_program_block(copy, base->total_size, false, nullptr)) << c.what;
  }
  xfree(copy);
  free_prog(der, 1);
  free_prog(base, 1);
}

TEST_F(ProgramTest, BytecodeCheckOfBlocksReadBack) {
  // Needed first, because the check has to know which efuns take arguments and which numbers
  // exist.
  init_efun_table();
  strings_held s;
  // Two functions: f at 0 and g at 11.
  const unsigned char good[] = {
      F_CONST1,                                   // 0
      F_BRANCH_WHEN_ZERO, 8, 0,                   // 1: operand at 2, to 10
      F_SHORT_STRING, 1,                          // 4
      EF_write,                                   // 6: single-byte efun
      F_EFUN0, EF_this_object - EFUN_PREFIX_BASE, // 7
      F_POP,                                      // 9
      F_RETURN_ZERO,                              // 10
      F_LOCAL, 0,                                 // 11
      F_SWITCH, SWITCH_DIRECT, 24, 0, 32, 0, 23, 0,  // 13: table 24..32, default 23
      F_CONST0,                                   // 21: case 3
      F_RETURN,                                   // 22
      F_RETURN_ZERO,                              // 23: default
      21, 0, 0, 0, 3, 0, 0, 0,                    // 24: case 3, 4 (0: default), minimum 3
      F_RETURN_ZERO,                              // 32
  };
  // f covers bytes 0 to 10 and g starts at 11. The check relies on each function address being the
  // start of an instruction.
  std::vector<compiler_function_piece> fns{{s("f"), TYPE_VOID, 0, 0, false, -1}, {s("g"), TYPE_VOID, 1, 11, false, -1}};
  std::vector<runtime_function_t> rfs{own_entry(0, 0, 0), own_entry(1, 0, 1)};
  std::vector<uint16_t> flags{0, 0};
  std::vector<char *> strs{s("code.c"), s("text")};
  program_pieces pc;
  pc.name = strs[0];
  // The program gets its own copy of these bytes, and the damage below is done to that copy.
  pc.code = good;
  pc.code_size = sizeof good;
  pc.functions = fns.data();
  pc.num_functions = 2;
  pc.runtime_functions = rfs.data();
  pc.function_flags = flags.data();
  pc.num_runtime_functions = 2;
  pc.strings = strs.data();
  pc.num_strings = 2;
  program_t *p = build_program(pc, nullptr);
  ASSERT_NE(p, nullptr);
  const char *why = nullptr;
  EXPECT_TRUE(validate_program_code(p, &why)) << why;

  // Each case replaces one byte. A branch counts from its operand at 2, so 6 leads to 8, the
  // operand of the efun prefix, and 200 leads to 202, far past the 33 bytes. Address 20 lies among
  // the switch operands, 25 inside the table, and F_LOCAL at 32 has no byte left for its operand.
  struct {
    const char *what;
    int offset;
    unsigned char value;
  } cases[] = {
      {"branch into an operand", 2, 6},
      {"branch past the end", 2, 200},
      {"string index", 5, 2},
      {"opcode 0", 9, 0},
      {"opcode above the single-byte efuns", 9, 230},
      {"efun0 of an efun that takes arguments", 8, EF_call_other - EFUN_PREFIX_BASE},
      {"prefix beyond the last efun", 8, 200},
      {"switch default into the table", 19, 25},
      {"direct switch address", 24, 20},
      {"switch table past the end", 17, 40},
      {"truncated local", 32, F_LOCAL},
  };
  unsigned char *code = program_code(p);
  for (const auto &c : cases) {
    unsigned char old = code[c.offset];
    code[c.offset] = c.value;
    EXPECT_FALSE(validate_program_code(p, &why)) << c.what;
    // Put back at once, so that the next case has one fault only.
    code[c.offset] = old;
  }
  // 12 is the operand of the F_LOCAL at 11. The entry is looked up by name because sorting may
  // have put g before f.
  program_compiler_functions(p)[lookup_compiler_function(p, findstring("g"))].address = 12;
  EXPECT_FALSE(validate_program_code(p, &why));
  EXPECT_STREQ(why, "function address is not an instruction");
  free_prog(p, 1);
}

// ---- line numbers ----

TEST_F(ProgramTest, LineNumbersOfOneLongLineAndOfAnIncludeUsedTwice) {
  base_shape b;
  b.code.assign(700, 0);
  // assign may have moved the vector's storage, so the pointer in pc has to be renewed along with
  // the size.
  b.pc.code = b.code.data();
  b.pc.code_size = b.code.size();
  program_t *p = b.build();
  // Strings: 0 "base.c", 1 "hello" (stands in for an include file here).
  // Segments: base.c lines 1-2, hello 1-3, base.c 3, hello 4-6.
  line_block_builder lb;
  lb.add_file_segment(2, 0);
  lb.add_file_segment(3, 1);
  lb.add_file_segment(1, 0);
  lb.add_file_segment(3, 1);
  lb.add_code(600, 2);  // one source line making 600 bytes
  lb.add_code(50, 5);
  lb.add_code(50, 8);   // second inclusion, its 2nd line
  const char *why = nullptr;
  unsigned char *block = lb.finish(&why);
  ASSERT_NE(block, nullptr) << why;
  int size = line_block_size(block);
  // A header of 4 bytes, four segments of 4 and five address entries of 3, together 35. An entry's
  // length is one byte, so 600 bytes of code take three entries, 255 + 255 + 90; the two runs of
  // 50 take one each.
  EXPECT_EQ(size, 4 + 4 * 4 + 3 * 5);
  EXPECT_TRUE(validate_line_block(block, size, p->num_strings, nullptr));
  EXPECT_FALSE(validate_line_block(block, size, 1, nullptr)) << "file number 2 needs two strings";
  program_attach_line_block(p, block);
  ASSERT_NE(program_line_table(p), nullptr);
  const unsigned char *t = program_line_table(p);
  EXPECT_EQ(t[0], 255);
  EXPECT_EQ(t[3], 255);
  EXPECT_EQ(t[6], 90);

  struct {
    uint32_t offset;
    const char *file;
    int line;
  } cases[] = {
      {0, "base.c", 2},   {255, "base.c", 2}, {600, "base.c", 2}, {601, "hello", 3},
      {650, "hello", 3},  {651, "hello", 5},  {700, "hello", 5},
  };
  for (const auto &c : cases) {
    source_line sl{};
    ASSERT_TRUE(find_source_line(p, c.offset, &sl)) << c.offset;
    EXPECT_STREQ(sl.file, c.file) << c.offset;
    EXPECT_EQ(sl.line, c.line) << c.offset;
  }
  source_line sl{};
  ASSERT_TRUE(translate_absolute_line(p, 6, &sl));
  EXPECT_STREQ(sl.file, "base.c");
  EXPECT_EQ(sl.line, 3) << "the file's lines count across its segments";

  // Swapped out: no lines; back in: the same answers.
  unsigned char *out = program_detach_line_block(p);
  EXPECT_EQ(program_line_table(p), nullptr);
  // Without a block the search reports failure, so callers must be ready for a program that has no
  // line to show.
  EXPECT_FALSE(find_source_line(p, 0, &sl));
  // The detached block is the same memory, handed from the program to the caller and back again.
  program_attach_line_block(p, out);
  EXPECT_TRUE(find_source_line(p, 651, &sl));
  EXPECT_EQ(sl.line, 5);
  free_prog(p, 1);
}

TEST_F(ProgramTest, LineTablesBeyondTheFormatAreRefused) {
  {
    line_block_builder lb;
    lb.add_file_segment(40000, 0);
    // 32768 is the first line number that no longer fits into a signed 16-bit value.
    lb.add_code(1, 32768);
    const char *why = nullptr;
    EXPECT_EQ(lb.finish(&why), nullptr);
    EXPECT_STREQ(why, "Too many source lines: line numbers above 32767 cannot be recorded.");
  }
  {
    line_block_builder lb;
    lb.add_file_segment(100, 0);
    // The line changes at each step, so no two entries can be merged: 22000 entries of 3 bytes
    // make 66000.
    for (int i = 0; i < 22000; i++) lb.add_code(1, 1 + i % 100);
    const char *why = nullptr;
    EXPECT_EQ(lb.finish(&why), nullptr);
    EXPECT_STREQ(why, "Line number table too large (more than 65535 bytes).");
  }
  unsigned char bad[8] = {8, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_FALSE(validate_line_block(bad, 8, 3, nullptr)) << "address table inside the header";
  unsigned char odd[9] = {9, 0, 2, 0, 1, 0, 1, 0, 0};
  EXPECT_FALSE(validate_line_block(odd, 9, 3, nullptr)) << "a partial address entry";
}

TEST_F(ProgramTest, StringSwitchKeysBetweenIdsAndIndices) {
  strings_held s;
  char *a = s("case-a"), *b = s("case-b");
  std::vector<char *> strs{s("sw.c"), a, b};
  // Ids exist before the build here so that the code can hold them, as the
  // code generator's would.
  uint32_t ida = string_id_acquire(a), idb = string_id_acquire(b);
  // Eight bytes of instruction, then three entries of six: a four-byte key and a two-byte address.
  std::vector<unsigned char> code(8 + 3 * SWITCH_ENTRY_SIZE, 0);
  code[0] = F_SWITCH;
  code[1] = 0x1F;  // a string table of 2..3 entries
  store_u16(&code[2], 8);
  // The table runs from 8 to the end of the code at 26.
  store_u16(&code[4], static_cast<uint16_t>(code.size()));
  // The keys must be in ascending order, and which string has the smaller id depends on what ran
  // before. Key 0 stands for a case that is no string.
  uint32_t keys[3] = {0, std::min(ida, idb), std::max(ida, idb)};
  for (int i = 0; i < 3; i++) {
    store_i32(&code[8 + 6 * i], static_cast<int32_t>(keys[i]));
    // The address repeats the key, so a result tells which entry was found. These addresses are
    // looked up but not run.
    store_u16(&code[8 + 6 * i + 4], static_cast<uint16_t>(100 + keys[i]));
  }
  program_pieces pc;
  pc.name = strs[0];
  pc.code = code.data();
  pc.code_size = code.size();
  pc.strings = strs.data();
  pc.num_strings = strs.size();
  program_t *p = build_program(pc, nullptr);
  // The program's string table holds uses of both ids by now. Giving up the test's own uses leaves
  // the keys in the code valid.
  string_id_release(ida);
  string_id_release(idb);
  ASSERT_NE(p, nullptr);
  const unsigned char *table = program_code(p) + 8;

  ASSERT_TRUE(string_switch_keys_to_indices(p, 0));
  std::vector<int32_t> on_disk;
  for (int i = 0; i < 3; i++) on_disk.push_back(load_i32(table + 6 * i));
  // Each key becomes the string's position in strs, 1 or 2, and 0 becomes -1. The entries stay
  // where they were, so the order follows the ids and not the positions.
  std::vector<int32_t> expect{-1, ida < idb ? 1 : 2, ida < idb ? 2 : 1};
  EXPECT_EQ(on_disk, expect);
  ASSERT_TRUE(string_switch_keys_to_ids(p, 0));
  EXPECT_EQ(string_switch_lookup(table, 3, ida), static_cast<int>(100 + ida));
  EXPECT_EQ(string_switch_lookup(table, 3, idb), static_cast<int>(100 + idb));
  EXPECT_EQ(string_switch_lookup(table, 3, 0), 100);
  // An unknown key gives -1, which differs from key 0: that one is a real entry with address 100.
  EXPECT_EQ(string_switch_lookup(table, 3, 0x7fffffff), -1);

  // Offsets and keys that are not those of a string switch change nothing.
  EXPECT_FALSE(string_switch_keys_to_ids(p, 1));
  EXPECT_FALSE(string_switch_keys_to_ids(p, p->code_size));
  store_i32(program_code(p) + 8, 7);  // string-table index 7 of 3
  EXPECT_FALSE(string_switch_keys_to_ids(p, 0));
  // Changes the table's end to 9, one byte into the entry that begins at 8.
  store_u16(program_code(p) + 4, 9);  // table end inside an entry
  EXPECT_FALSE(string_switch_keys_to_indices(p, 0));
  free_prog(p, 1);
}

TEST_F(ProgramTest, ProgramInfoEfun) {
  init_efun_table();
  base_shape b;
  object_t *ob = get_empty_object(2);
  ob->prog = b.build();  // the object takes the program's first reference
  add_to_obj_list(ob);
  svalue *base = sp;
  // Checks that the efun leaves exactly one value in place of its argument. The text is copied
  // before pop_stack, which may release the string.
  auto report = [&](bool with_object) {
    if (with_object) push_object(ob);
    dispatch_efun(EF_program_info, with_object ? 1 : 0, with_object ? 1 : 0);
    EXPECT_EQ(sp, base + 1);
    std::string text = sp->u.const_string;
    pop_stack();
    return text;
  };
  // 54 is 12 * 3 for the compiler functions and 6 * 3 for the runtime entries; the strings take 4
  // * 5, the variables 6 * 2, the class 8 + 4 * 2, and the saved types 2 * 3.
  std::string expect = "\nheader size: 100\ncode size: 5\nfunction size: 54\nstring size: 20\nvar size: 12\n"
                       "class size: 16\ninherit size: 0\nsaved type size: 6\n\ntotal size: " +
                       std::to_string(ob->prog->total_size) + "\n";
  EXPECT_EQ(report(true), expect);
  EXPECT_EQ(report(false), expect) << "the only object in the list";
  // A clone shares the program of its original, so it adds nothing even when it is asked for
  // directly.
  ob->flags |= O_CLONE;
  EXPECT_EQ(report(true),
            "\nheader size: 0\ncode size: 0\nfunction size: 0\nstring size: 0\nvar size: 0\n"
            "class size: 0\ninherit size: 0\nsaved type size: 0\n\ntotal size: 0\n");
  // The object leaves the list before it is freed, so that the list does not keep a pointer to it.
  // Its program reference goes with it, which TearDown confirms.
  remove_from_obj_list(ob);
  ob->flags |= O_DESTRUCTED;
  free_object(ob, "test");
}

TEST(StringIds, UsesAndLookups) {
  uint32_t before = string_ids_in_use();
  char *a = make_shared_string("id-test-a");
  uint32_t id = string_id_acquire(a);
  // The second call returns the same number but counts as another use, so two releases are needed
  // below.
  EXPECT_EQ(string_id_acquire(a), id) << "one id per string";
  EXPECT_EQ(find_string_id(a), id);
  EXPECT_EQ(find_string_id_text("id-test-a"), id);
  EXPECT_EQ(string_of_id(id), a);
  EXPECT_EQ(string_ids_in_use(), before + 1);
  free_string(a);  // the id's reference keeps the string
  EXPECT_STREQ(string_of_id(id), "id-test-a");
  string_id_release(id);
  EXPECT_TRUE(string_id_valid(id));
  string_id_release(id);
  EXPECT_FALSE(string_id_valid(id));
  EXPECT_EQ(string_of_id(id), nullptr);
  // 0 is the answer for a string without an id, so it can never be the id of a string.
  EXPECT_EQ(find_string_id_text("id-test-a"), 0u);
  EXPECT_EQ(string_ids_in_use(), before);
  // Many ids, released in a scattered order, leave a consistent table.
  std::vector<uint32_t> ids;
  // No shared string is held here: the reference of each id is the only thing that keeps its text.
  for (int i = 0; i < 3000; i++) ids.push_back(string_id_acquire_text(("s" + std::to_string(i)).c_str()));
  for (int i = 0; i < 3000; i += 2) string_id_release(ids[i]);
  // With every second id gone, the remaining ones must still be found under their old numbers.
  for (int i = 1; i < 3000; i += 2) {
    char *s = findstring(("s" + std::to_string(i)).c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(find_string_id(s), ids[i]);
  }
  for (int i = 1; i < 3000; i += 2) string_id_release(ids[i]);
  EXPECT_EQ(string_ids_in_use(), before);
  EXPECT_EQ(string_of_id(0), nullptr);
}

}  // namespace
