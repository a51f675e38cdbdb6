// inherit.cpp — merging inherited programs into the program being
// compiled (variables, classes, functions with their overloads and
// aliases) and resolving `::` calls.
//
// Inherited programs come through find_inherited_program(), the one door
// through which the loader provides them.
#include <string>

#include "compiler/compile_msg.h"
#include "compiler/compile_state.h"
#include "compiler/compiler.h"
#include "compiler/grammar_actions.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/string_ids.h"
#include "interpreter/instrs.h"
#include "values/stralloc.h"

namespace {

// Merges an inherited program into the compile state and resolves `::` calls against the result.
// ga_inherit records the program along with the current function and variable counts, which become
// its offsets, then brings in variables, classes and functions. Names are tied to their class and
// function numbers through the identifier table, so a second inherit that brings the same name
// meets the first one's entry. arrange_call_inherited later searches the recorded inherits and
// builds a call node from an inherit number and a function index.
constexpr uint16_t INHERIT_DROP = FUNC_INHERITED | FUNC_DEF_BY_INHERIT | FUNC_ALIAS | 0x80;

// Public in `mods` removes private wherever it came from, the type itself or `mods`, so public
// wins when both are given.
uint16_t apply_modifiers(uint16_t type, int mods) {
  type = static_cast<uint16_t>(type | (mods & DECL_MODS));
  if (mods & DECL_PUBLIC) type &= static_cast<uint16_t>(~DECL_PRIVATE);
  return type;
}

// Variables of `q` and of everything it inherits, in slot order.  A
// variable is hidden when it was private where it came from (declared
// private, or inherited privately on the way).  The depth is that of the
// inherit chain, which the loader bounds.
void copy_variables(const program_t *q, int mods, bool hide_all) {
  // Inherited variables come before the program's own, at each level, and this order fixes the
  // slot numbers. Modifiers accumulate on the way down, and once one inherit step is private
  // everything below it is hidden.
  const inherit_t *inh = program_inherits(q);
  for (int j = 0; j < q->num_inherits; j++) {
    const program_t *sub = inherit_program(&inh[j]);
    if (sub) copy_variables(sub, mods | inh[j].type_mod, hide_all || (inh[j].type_mod & DECL_PRIVATE));
  }
  const uint16_t *types = program_variable_types(q);
  for (int v = 0; v < q->num_variables; v++) {
    // Tested on the original type, before `mods` are applied. A private modifier on the current
    // inherit statement therefore makes the variable private in this program without hiding it
    // from this program.
    bool hide = hide_all || (types[v] & DECL_PRIVATE);
    uint16_t t = apply_modifiers(map_class_type(q, static_cast<uint16_t>(types[v] & ~DECL_HIDDEN)), mods);
    char *name = program_variable_name(q, v);
    if (!name) continue;
    define_variable(name, t, hide);
  }
}

// True when class c of this program has the members of class k of p.
bool same_class(int c, const program_t *p, int k) {
  // Names are compared as text because string numbers belong to one program, and p's member types
  // are first mapped to this program's class numbers. Order counts: the same members in another
  // order make a different class.
  const class_def_t &mine = cs.classes[c];
  const class_def_t &theirs = program_classes(p)[k];
  if (mine.size != theirs.size) return false;
  const class_member_entry_t *mem = program_class_members(p);
  for (int m = 0; m < mine.size; m++) {
    const class_member_entry_t &a = cs.members[mine.index + m];
    const class_member_entry_t &b = mem[theirs.index + m];
    const char *bn = program_string(p, b.name);
    if (!bn || strcmp(prog_string_text(a.name), bn) != 0 || a.type != map_class_type(p, b.type)) return false;
  }
  return true;
}

void copy_classes(const program_t *p) {
  // Marks where this call's classes begin, so that the final loop leaves alone the types of
  // classes copied by earlier inherits.
  uint32_t first_new = cs.classes.n;
  const class_def_t *cl = program_classes(p);
  const class_member_entry_t *mem = program_class_members(p);
  for (int k = 0; k < p->num_classes; k++) {
    const char *name = program_string(p, cl[k].name);
    if (!name) continue;
    int idx = store_prog_string(name);
    // Without FOA_NEEDS_MALLOC the table keeps the pointer it is given, so the program's own
    // string is passed, which lasts through the compile.
    ident_hash_elem *ihe = find_or_add_ident(cs.strings[idx], FOA_GLOBAL_SCOPE);
    if (ihe->dn.class_num >= 0) {
      // The same class reached along two inherit paths is no redefinition.
      if (!same_class(ihe->dn.class_num, p, k))
        yyerror((std::string("Illegal to redefine class ") + std::string(name)).c_str());
      continue;
    }
    if (!room_for_class()) return;
    int c = static_cast<int>(cs.classes.n);
    // The member start is taken before the members are pushed, and they follow in one run: a class
    // of 3 members starting at 10 owns 10 to 12.
    cs.classes.push({static_cast<uint16_t>(idx), 0, cl[k].size, static_cast<uint16_t>(cs.members.n)});
    for (int m = 0; m < cl[k].size; m++) {
      const class_member_entry_t &e = mem[cl[k].index + m];
      cs.members.push({static_cast<uint16_t>(store_prog_string(program_string(p, e.name))), e.type});
    }
    ihe->dn.class_num = static_cast<int16_t>(c);
    ihe->sem_value++;
  }
  // Member types that name classes are renumbered once all are known.
  for (uint32_t c = first_new; c < cs.classes.n; c++)
    for (int m = 0; m < cs.classes[c].size; m++) {
      class_member_entry_t &e = cs.members[cs.classes[c].index + m];
      e.type = map_class_type(p, e.type);
    }
}

const char *prog_name(const program_t *p) {
  const char *n = p ? program_name(p) : nullptr;
  return n ? n : "";
}

// Builds text such as "foo() inherited from both /b.c (via /a.c) and /c.c; using the definition in
// /a.c." Must run before merge_function overwrites the existing entry, whose old origin the
// message names. The text is copied to the heap because the queue outlives the local string.
void queue_overload_warning(const func_rec &existing, const func_rec &incoming, const program_t *via) {
  std::string m = std::string(incoming.name) + "() inherited from both /" + prog_name(incoming.def_prog);
  if (incoming.def_prog != via) m += std::string(" (via /") + prog_name(via) + ")";
  m += std::string(" and /") + prog_name(existing.def_prog);
  const program_t *evia = existing.via_inherit >= 0 ? cs.inherits[existing.via_inherit].prog : nullptr;
  if (evia && evia != existing.def_prog) m += std::string(" (via /") + prog_name(evia) + ")";
  m += std::string("; using the definition in /") + prog_name(via) + ".";
  char *text = static_cast<char *>(xalloc(m.size() + 1));
  memcpy(text, m.c_str(), m.size() + 1);
  cs.warnings.push({ref_string(existing.name), text});
}

// Adds function i of p under its name. A new name gets a normal entry; a known one gets an alias
// entry that points to the existing slot, and that slot may take over the new definition. Both
// ways push exactly one entry, which keeps function numbers in step with the inherit's function
// offset.
void merge_function(int ii, const program_t *p, int i, int mods) {
  uint16_t n_flags = program_function_flags(p)[i];
  const program_t *d = nullptr;
  int di = 0;
  if (!resolve_function(p, i, &d, &di)) return;
  char *name = function_name(p, i);
  if (!name) return;
  // Argument count and type are read from d, the program that holds the definition, since p may
  // itself have inherited the function.
  const runtime_function_t &drf = program_runtime_functions(d)[di];
  const compiler_function_t &dcf = program_compiler_functions(d)[drf.def.f_index];

  func_rec rec{};
  rec.name = name;
  // Flags that describe the function's standing inside p are dropped and set afresh for this
  // program. A function private in p also becomes hidden here.
  rec.flags = static_cast<uint16_t>((n_flags & ~INHERIT_DROP) | FUNC_UNDEFINED | FUNC_DEF_BY_INHERIT |
                                    ((n_flags & DECL_PRIVATE) ? DECL_HIDDEN : 0));
  rec.flags = apply_modifiers(rec.flags, mods);
  rec.rt.inh.inherit_index = static_cast<uint16_t>(ii);
  rec.rt.inh.index = static_cast<uint16_t>(i);
  rec.def_prog = d;
  rec.def_index = di;
  // In a normal entry `info` is a count that starts at 1 and grows with each further non-alias
  // function of that name. In an alias it holds the number of the target slot instead.
  rec.info = 1;
  rec.type = map_class_type(d, dcf.type);
  rec.num_arg = drf.def.num_arg;
  rec.via_inherit = ii;

  ident_hash_elem *ihe = find_or_add_ident(name, FOA_GLOBAL_SCOPE);
  if (ihe->dn.function_num < 0) {
    rec.name = ref_string(name);
    ihe->dn.function_num = static_cast<int16_t>(cs.functions.n);
    ihe->sem_value++;
    cs.functions.push(rec);
    return;
  }
  int ei = ihe->dn.function_num;
  uint16_t e_flags = cs.functions[ei].flags;
  // True for an actual definition; a mere declaration or an alias must neither replace an entry
  // nor cause a clash.
  bool real_n = !(n_flags & (FUNC_UNDEFINED | FUNC_PROTOTYPE | FUNC_ALIAS));
  // The same definition reached along two paths (a diamond) is no clash.
  bool same = cs.functions[ei].def_prog == d && cs.functions[ei].def_index == di;
  // The entry is this program's own and has no body yet, so a definition arriving by inheritance
  // fills it instead of clashing with its nomask.
  bool own_undefined = (e_flags & FUNC_UNDEFINED) && !(e_flags & FUNC_DEF_BY_INHERIT);
  if (real_n && !(e_flags & (FUNC_PROTOTYPE | FUNC_ALIAS)) && !own_undefined && (e_flags & DECL_NOMASK) && !same)
    yyerror((std::string("Illegal to redefine 'nomask' function \"") + std::string(name) + "\"").c_str());
  if ((pragmas & PRAGMA_WARNINGS) && (e_flags & FUNC_DEF_BY_INHERIT) && !(e_flags & (FUNC_PROTOTYPE | FUNC_ALIAS)) &&
      real_n && !(n_flags & DECL_PRIVATE) && !(e_flags & DECL_PRIVATE) && !same)
    queue_overload_warning(cs.functions[ei], rec, p);

  func_rec alias = rec;
  alias.name = ref_string(name);
  alias.flags = static_cast<uint16_t>(rec.flags | FUNC_INHERITED | FUNC_ALIAS);
  alias.info = static_cast<uint16_t>(ei);
  cs.functions.push(alias);

  // Indexed anew after the push, since a reference taken earlier would dangle if the push moved
  // the array.
  func_rec &e = cs.functions[ei];
  // Inherited entries carry FUNC_UNDEFINED as well, so a later inherit replaces an earlier one:
  // with foo in both A and B, inherited in that order, A's slot ends up with B's foo and B's slot
  // is an alias to it. A function defined in this program itself is left as it is.
  if ((e_flags & FUNC_UNDEFINED) && real_n) {
    // Has to come before `rt` is overwritten, because f_index is read from the old contents.
    if (own_undefined && !e.def_prog) cs.cfuncs[e.rt.def.f_index].discarded = true;
    e.flags = rec.flags;
    e.rt = rec.rt;
    e.def_prog = d;
    e.def_index = di;
    e.type = rec.type;
    e.num_arg = rec.num_arg;
    e.via_inherit = ii;
  }
  if (!(n_flags & FUNC_ALIAS)) e.info++;
}

// Looks `name` (a shared string) up in program p as a `::` call sees it.
bool find_matching_function(const program_t *p, const char *name, int *index, bool *priv) {
  int ci = lookup_compiler_function(p, name);
  if (ci >= 0) {
    int rt = program_compiler_functions(p)[ci].runtime_index;
    uint16_t fl = program_function_flags(p)[rt];
    if (fl & (FUNC_UNDEFINED | FUNC_PROTOTYPE | FUNC_INHERITED)) return false;
    *index = rt;
    if (fl & DECL_PRIVATE) *priv = true;
    return true;
  }
  const inherit_t *inh = program_inherits(p);
  for (int j = p->num_inherits - 1; j >= 0; j--) {
    const program_t *sub = inherit_program(&inh[j]);
    int k;
    if (sub && find_matching_function(sub, name, &k, priv)) {
      *index = k + inh[j].function_index_offset;
      if (inh[j].type_mod & DECL_PRIVATE) *priv = true;
      return true;
    }
  }
  return false;
}

// Accepts the full name or a tail that starts after a slash: "room" matches "std/room.c" but not
// "std/bedroom.c".
bool inherit_name_matches(const program_t *p, const std::string &want) {
  std::string n = prog_name(p);
  if (n.size() >= 2 && n.compare(n.size() - 2, 2, ".c") == 0) n.resize(n.size() - 2);
  if (n == want) return true;
  return n.size() > want.size() && n.compare(n.size() - want.size(), want.size(), want) == 0 &&
         n[n.size() - want.size() - 1] == '/';
}

parse_node *inherited_call_node(int inherit, int index, parse_node *args, int type) {
  check_argument_count(args);
  if (inherit > 255) yyerror("Too many inherits: calls reach only the first 256.");
  parse_node *n = new_node(NODE_CALL_INHERITED);
  n->v.number = F_CALL_INHERITED;
  // Packs both numbers into one: inherit 2 with function 5 gives 2 * 65536 + 5 = 131077.
  n->l.number = (index & 0xffff) | (inherit << 16);
  n->r.expr = args;
  n->type = static_cast<uint8_t>(type);
  return n;
}

}  // namespace

// Returns true when the program is not available yet; its name is then left in cs.inherit_file and
// nothing has been merged. False means the statement is finished, either merged or rejected with
// an error.
bool ga_inherit(int modifiers, const char *file) {
  modifiers |= cs.global_modifiers;
  if (cs.var_defined) {
    yyerror("Illegal to inherit after defining global variables.");
    return false;
  }
  program_t *p = find_inherited_program(file);
  if (!p) {
    size_t len = strlen(file);
    if (cs.inherit_file) xfree(cs.inherit_file);
    cs.inherit_file = static_cast<char *>(xalloc(len + 1));
    memcpy(cs.inherit_file, file, len + 1);
    return true;
  }
  int ii = static_cast<int>(cs.inherits.n);
  reference_prog(p, "inheritance");
  // The counts are stored before anything is merged, so they are the numbers that this program's
  // first function and variable will get.
  cs.inherits.push({p, static_cast<uint16_t>(cs.functions.n), static_cast<uint16_t>(cs.variables.n),
                    static_cast<uint16_t>(modifiers & DECL_MODS)});
  copy_variables(p, modifiers, false);
  copy_classes(p);
  int n = p->num_runtime_functions;
  int init_index = -1;
  uint32_t gi = find_string_id_text("#global_init#");
  if (gi && n) {
    int ci = lookup_compiler_function(p, string_of_id(gi));
    // The initialiser is left out of the merge, as it would otherwise clash by name between
    // inherits, and gets a generated call instead. It must be the last function, so that leaving
    // it out shifts no other index.
    if (ci >= 0 && program_compiler_functions(p)[ci].runtime_index == n - 1) {
      init_index = n - 1;
      n--;
    }
  }
  for (int i = 0; i < n; i++) merge_function(ii, p, i, modifiers);
  if (init_index >= 0) i_generate_inherited_init_call(ii, init_index);
  return false;
}

// `name` must contain "::", as the search result is used unchecked. "room::create" looks for
// create in inherits matching "room"; "::create" leaves the program part empty and accepts any
// inherit. The first inherit that has the function decides.
parse_node *arrange_call_inherited(const char *name, parse_node *args) {
  const char *sep = strstr(name, "::");
  std::string prog(name, static_cast<size_t>(sep - name));
  const char *fun = sep + 2;
  // Null means that no shared string has this text, so no inherited function can bear the name and
  // the search is skipped.
  char *shared = findstring(fun);
  if (current_function_context) current_function_context->bindable |= FP_CTX_USES_OBJECT;
  if (shared) {
    for (uint32_t i = 0; i < cs.inherits.n; i++) {
      const program_t *p = cs.inherits[i].prog;
      if (!prog.empty() && !inherit_name_matches(p, prog)) continue;
      int idx;
      bool priv = false;
      if (!find_matching_function(p, shared, &idx, &priv)) continue;
      if (priv) {
        yyerror("Called function is private.");
        // After an error a node is still returned, so that the parser has a complete tree to
        // continue with.
        return inherited_call_node(0, 0, args, TYPE_ANY);
      }
      const program_t *d;
      int di;
      int type = TYPE_ANY;
      if (resolve_function(p, idx, &d, &di)) {
        const runtime_function_t &rf = program_runtime_functions(d)[di];
        // The type comes from the defining program and is stripped of its modifiers; a result of
        // zero is treated as unknown.
        type = map_class_type(d, program_compiler_functions(d)[rf.def.f_index].type) & TYPE_MASK;
        if (!type) type = TYPE_ANY;
      }
      return inherited_call_node(static_cast<int>(i), idx, args, type);
    }
  }
  yyerror((std::string("No such inherited function ") + std::string(name)).c_str());
  return inherited_call_node(0, 0, args, TYPE_ANY);
}
