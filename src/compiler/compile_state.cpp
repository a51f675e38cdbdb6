// compile_state.cpp — the compile's tables, its string table, the type
// vocabulary and the node constructors.
#include "compiler/compile_state.h"

#include "compiler/compile_msg.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/string_ids.h"
#include "values/stralloc.h"

// Holds the tables one compile fills and the helpers around them: a use-counted string table, type
// checks and type names, parse node constructors and source positions. The tables live in cs,
// which reset_compile_state empties after releasing the names and strings in it. Strings are
// referred to by index, so a slot keeps its number while in use. Problems are reported through
// yyerror, after which control returns to the caller as usual.
compile_state cs;

namespace {

// The string hash starts empty even before the first compile's reset.
struct empty_string_hash {
  // Index 0 is a real slot, so an empty chain has to be marked with -1. cs is defined earlier in
  // the same file and is therefore initialized before this object.
  empty_string_hash() {
    for (int &h : cs.string_idx) h = -1;
    cs.freed_string = -1;
  }
} empty_string_hash_at_start;

}  // namespace

namespace {

void release_names() {
  for (uint32_t i = 0; i < cs.functions.n; i++) free_string(cs.functions[i].name);
  for (uint32_t i = 0; i < cs.cfuncs.n; i++) free_string(cs.cfuncs[i].name);
  for (uint32_t i = 0; i < cs.variables.n; i++) free_string(cs.variables[i].name);
  for (uint32_t i = 0; i < cs.strings.n; i++)
    if (cs.strings[i]) free_string(cs.strings[i]);
  for (uint32_t i = 0; i < cs.inherits.n; i++) free_prog(cs.inherits[i].prog, 1);
  for (uint32_t i = 0; i < cs.warnings.n; i++) {
    free_string(cs.warnings[i].name);
    xfree(cs.warnings[i].text);
  }
}

}  // namespace

void reset_compile_state() {
  // Has to precede the clears, because it reads the entries they drop.
  release_names();
  cs.functions.clear();
  cs.cfuncs.clear();
  cs.arg_types.clear();
  cs.variables.clear();
  cs.own_var_names.clear();
  cs.own_var_types.clear();
  cs.classes.clear();
  cs.members.clear();
  cs.inherits.clear();
  cs.strings.clear();
  cs.string_uses.clear();
  cs.string_next.clear();
  // Old heads would send the next lookup to indices the emptied table no longer has.
  for (int &h : cs.string_idx) h = -1;
  cs.freed_string = -1;
  cs.visible.clear();
  cs.local_types.clear();
  cs.local_names.clear();
  cs.code.len = 0;
  cs.init.len = 0;
  cs.init_relocs.clear();
  cs.warnings.clear();
  for (uint32_t i = 0; i < cs.switch_ids.n; i++) string_id_release(cs.switch_ids[i]);
  cs.switch_ids.clear();
  cs.string_switches.clear();
  cs.exact_types = 0;
  cs.global_modifiers = 0;
  cs.var_defined = false;
  if (cs.inherit_file) xfree(cs.inherit_file);
  cs.inherit_file = nullptr;
  cs.current_function = -1;
  cs.current_function_type = 0;
  cs.class_being_defined = -1;
  cs.class_first_member = 0;
}

// ---- string table ----

namespace {

// Hashes the address, not the text, since equal shared strings have one address. The mask gives 0
// to 255.
inline int string_hash(const char *s) {
  uintptr_t h = reinterpret_cast<uintptr_t>(s);
  return static_cast<int>((h ^ (h >> 16) ^ (h >> 8)) & 0xff);
}

}  // namespace

// Returns the index of the text and counts one use, which one free_prog_string call takes back. A
// new string fills the lowest empty slot before the table grows, then becomes the head of its hash
// chain.
int store_prog_string(const char *text) {
  char *s = make_shared_string(text);
  int h = string_hash(s);
  for (int i = cs.string_idx[h]; i >= 0; i = cs.string_next[i]) {
    if (cs.strings[i] == s) {
      cs.string_uses[i]++;
      // The slot already owns a reference, so the extra one goes back; repeated uses are counted
      // in string_uses alone.
      free_string(s);
      return i;
    }
  }
  int index;
  if (cs.freed_string >= 0) {
    index = cs.freed_string;
    cs.strings[index] = s;
    cs.string_uses[index] = 1;
    // The next freed slot, if any.
    cs.freed_string = -1;
    for (uint32_t i = index + 1; i < cs.strings.n; i++)
      if (!cs.strings[i]) {
        cs.freed_string = static_cast<int>(i);
        break;
      }
  } else {
    index = static_cast<int>(cs.strings.n);
    cs.strings.push(s);
    cs.string_uses.push(1);
    cs.string_next.push(-1);
  }
  cs.string_next[index] = cs.string_idx[h];
  cs.string_idx[h] = index;
  return index;
}

// Drops one use and removes the string when none is left. An inner slot becomes null so that other
// strings keep their indices; only empty slots at the end are cut off. With four strings of one
// use each, freeing 1 and 2 leaves freed_string at 1; freeing 3 then shrinks the table to one
// entry and sets freed_string to -1.
void free_prog_string(int index) {
  if (index < 0 || static_cast<uint32_t>(index) >= cs.strings.n) {
    yyerror("free_prog_string: index out of range.\n");
    return;
  }
  char *s = cs.strings[index];
  if (!s) {
    yyerror("free_prog_string: string not in prog table.\n");
    return;
  }
  if (--cs.string_uses[index] > 0) return;
  int h = string_hash(s);
  // link addresses whatever leads to this slot, the chain head or a string_next entry, so one
  // assignment unhooks it in both cases.
  int *link = &cs.string_idx[h];
  while (*link >= 0 && *link != index) link = &cs.string_next[*link];
  if (*link == index) *link = cs.string_next[index];
  free_string(s);
  cs.strings[index] = nullptr;
  if (static_cast<uint32_t>(index) == cs.strings.n - 1) {
    cs.strings.n--;
    cs.string_uses.n--;
    cs.string_next.n--;
    while (cs.strings.n && !cs.strings.back()) {
      cs.strings.n--;
      cs.string_uses.n--;
      cs.string_next.n--;
    }
    if (cs.freed_string >= static_cast<int>(cs.strings.n)) cs.freed_string = -1;
  } else if (cs.freed_string < 0 || index < cs.freed_string) {
    cs.freed_string = index;
  }
}

// ---- types ----

namespace {

constexpr uint16_t B(int t) { return static_cast<uint16_t>(1u << t); }
constexpr uint16_t ALL = 0xFFF;
// Row t1 has a bit for each t2 it accepts. The relation is not symmetric: row 2 has bit 3, but row
// 3 lacks bit 2.
const uint16_t compatible[NUM_BASE_TYPES] = {
    0,
    ALL,
    static_cast<uint16_t>(B(1) | B(2) | B(3) | B(4)),
    static_cast<uint16_t>(B(1) | B(3) | B(4)),
    static_cast<uint16_t>(B(1) | B(4) | B(9)),
    static_cast<uint16_t>(B(1) | B(5)),
    static_cast<uint16_t>(B(1) | B(6)),
    static_cast<uint16_t>(B(1) | B(7)),
    static_cast<uint16_t>(B(1) | B(8)),
    static_cast<uint16_t>(B(1) | B(4) | B(9)),
    static_cast<uint16_t>(B(1) | B(10)),
};
// Differs from compatible: row 3 has bit 2 here, so type_is(3, 2) holds while
// type_compatible_with(3, 2) does not.
const uint16_t is_type_table[NUM_BASE_TYPES] = {
    0,
    ALL,
    static_cast<uint16_t>(B(1) | B(2) | B(3)),
    static_cast<uint16_t>(B(1) | B(2) | B(3)),
    static_cast<uint16_t>(B(1) | B(4)),
    static_cast<uint16_t>(B(1) | B(5)),
    static_cast<uint16_t>(B(1) | B(6)),
    static_cast<uint16_t>(B(1) | B(7)),
    static_cast<uint16_t>(B(1) | B(8)),
    static_cast<uint16_t>(B(1) | B(9)),
    static_cast<uint16_t>(B(1) | B(10)),
};

// Guards the table lookups, as an array or class bit or a larger number would index past the rows.
inline bool plain(int t) { return !(t & (TYPE_MOD_ARRAY | TYPE_MOD_CLASS)) && t < NUM_BASE_TYPES; }

// TYPE_ANY matches everything and an array of it matches any array; classes and other arrays must
// be equal, and only plain types reach the table. With symmetric set the table is also tried with
// the sides swapped, so 3 against 2 fails in compatible_types but passes in compatible_types2.
bool compat_common(int t1, int t2, bool symmetric) {
  t1 &= TYPE_MASK;
  t2 &= TYPE_MASK;
  if (t1 == TYPE_ANY || t2 == TYPE_ANY) return true;
  const int mixed_array = TYPE_ANY | TYPE_MOD_ARRAY;
  if ((t1 == mixed_array && (t2 & TYPE_MOD_ARRAY)) || (t2 == mixed_array && (t1 & TYPE_MOD_ARRAY))) return true;
  if (t1 & TYPE_MOD_CLASS) return t1 == t2;
  if (!(t1 & TYPE_MOD_ARRAY)) {
    if (t2 & TYPE_MOD_ARRAY) return false;
    if (!plain(t1) || !plain(t2)) return false;
    if (compatible[t1] & B(t2)) return true;
    return symmetric && (compatible[t2] & B(t1));
  }
  return (t2 & TYPE_MOD_ARRAY) && (t1 == t2 || t2 == mixed_array);
}

}  // namespace

bool compatible_types(int t1, int t2) { return compat_common(t1, t2, false); }
bool compatible_types2(int t1, int t2) { return compat_common(t1, t2, true); }

bool type_is(int t, int base) {
  t &= TYPE_MASK;
  return plain(t) && (is_type_table[t] & B(base));
}

bool type_compatible_with(int t, int base) {
  t &= TYPE_MASK;
  return plain(t) && (compatible[t] & B(base));
}

// The result ends in a space, which two_types relies on to produce "( X vs Y )".
std::string type_name(int type) {
  std::string s;
  static const struct {
    uint16_t bit;
    const char *word;
  } mods[] = {{DECL_STATIC, "static "},       {DECL_NOMASK, "nomask "}, {DECL_PRIVATE, "private "},
              {DECL_PROTECTED, "protected "}, {DECL_PUBLIC, "public "}, {DECL_VARARGS, "varargs "}};
  for (const auto &m : mods)
    if (type & m.bit) s += m.word;
  int t = type & TYPE_MASK;
  if (t & TYPE_MOD_CLASS) {
    int c = t & CLASS_NUM_MASK;
    s += "class ";
    s += static_cast<uint32_t>(c) < cs.classes.n ? prog_string_text(cs.classes[c].name) : "?";
  } else {
    int base = t & ~TYPE_MOD_ARRAY;
    s += base < NUM_BASE_TYPES ? compiler_type_names[base] : "unknown";
  }
  s += ' ';
  if (t & TYPE_MOD_ARRAY) s += "* ";
  return s;
}

std::string two_types(int a, int b) { return std::string("( ") + type_name(a) + std::string("vs ") + type_name(b) + ")"; }

void type_error(const char *message, int type) {
  std::string m = std::string(message) + std::string(": \"") + type_name(type) + "\"";
  yyerror(m.c_str());
}

// ---- nodes ----

parse_node *node_number(int32_t v) {
  parse_node *n = new_node(NODE_NUMBER);
  n->v.number = v;
  // Zero gets TYPE_ANY, so compat_common accepts it against every type.
  n->type = v ? TYPE_NUMBER : TYPE_ANY;
  return n;
}

parse_node *node_real(float f) {
  parse_node *n = new_node(NODE_REAL);
  n->v.real = f;
  n->type = TYPE_REAL;
  return n;
}

parse_node *node_opcode(int op, int type) {
  parse_node *n = new_node(NODE_OPCODE);
  n->v.number = op;
  n->type = static_cast<uint8_t>(type);
  return n;
}

parse_node *node_opcode_1(int op, int byte, int type) {
  parse_node *n = new_node(NODE_OPCODE_1);
  n->v.number = op;
  n->l.number = byte;
  n->type = static_cast<uint8_t>(type);
  return n;
}

parse_node *node_unary(int op, parse_node *x, int type) {
  parse_node *n = new_node(NODE_UNARY_OP);
  n->v.number = op;
  n->r.expr = x;
  n->type = static_cast<uint8_t>(type);
  return n;
}

parse_node *node_unary_1(int op, int byte, parse_node *x, int type) {
  parse_node *n = new_node(NODE_UNARY_OP_1);
  n->v.number = op;
  n->l.number = byte;
  n->r.expr = x;
  n->type = static_cast<uint8_t>(type);
  return n;
}

parse_node *node_binary(int op, parse_node *l, parse_node *r, int type) {
  parse_node *n = new_node(NODE_BINARY_OP);
  n->v.number = op;
  n->l.expr = l;
  n->r.expr = r;
  n->type = static_cast<uint8_t>(type);
  return n;
}

// A null side yields the other side unchanged, so no pair is built for it; a real pair takes the
// type of the right side.
parse_node *node_two(parse_node *l, parse_node *r) {
  if (!l) return r;
  if (!r) return l;
  parse_node *n = new_node_no_line(NODE_TWO_VALUES);
  n->l.expr = l;
  n->r.expr = r;
  n->type = r->type;
  return n;
}

int list_count(const parse_node *list) { return list ? list->v.number : 0; }

bool list_has_spread(const parse_node *list) {
  if (!list) return false;
  for (const parse_node *l = list->r.expr; l; l = l->r.expr)
    if (l->type) return true;
  return false;
}

// The header keeps the count in v.number, the first link in r.expr and the last in l.expr, so
// appending needs no walk. A null list creates the header, so callers must keep the returned
// pointer.
parse_node *list_append(parse_node *list, parse_node *element, bool spread) {
  parse_node *link = new_node_no_line(NODE_TWO_VALUES);
  link->v.expr = element;
  link->type = spread ? 1 : 0;
  if (!list) {
    list = new_node_no_line(NODE_TWO_VALUES);
    list->r.expr = link;
  } else {
    list->l.expr->r.expr = link;
  }
  list->l.expr = link;
  list->v.number++;
  return list;
}

// The variable operand of global, global_lvalue and foreach is one byte.
parse_node *node_global(int op, int slot, int type) {
  // The error does not stop the build: slot 256 is masked to 0 and a node still comes back.
  if (slot > 255) yyerror("Too many global variables: code can reach only the first 256.");
  return node_opcode_1(op, slot & 0xff, type);
}

void check_argument_count(const parse_node *args) {
  if (list_count(args) > 255) yyerror("Too many arguments: at most 255 can be passed.");
}

// ---- positions ----

std::string describe_line(int absolute_line) {
  int a = absolute_line;
  int n = lex_num_file_segments();
  const lex_file_segment *seg = lex_file_segments();
  int found = -1;
  int file_id = current_file_id;
  for (int i = 0; i < n; i++) {
    if (seg[i].lines < a) {
      a -= seg[i].lines;
    } else {
      found = i;
      file_id = seg[i].file_id;
      break;
    }
  }
  // A line past the last segment is taken to be in the current file, so all segments of that file
  // are added.
  int limit = found < 0 ? n : found;
  for (int i = 0; i < limit; i++)
    if (seg[i].file_id == file_id) a += seg[i].lines;
  const char *file = prog_string_text(file_id - 1);
  if (!*file) return std::string("line ") + std::to_string(a);
  return std::string(file) + std::string(":") + std::to_string(a);
}
