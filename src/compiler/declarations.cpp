// declarations.cpp — functions, prototypes, global and local variables,
// classes and modifiers of the program being compiled.
#include <string>

#include "compiler/compile_msg.h"
#include "compiler/compile_state.h"
#include "compiler/grammar_actions.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "interpreter/instrs.h"
#include "values/stralloc.h"

namespace {

constexpr int MAX_LOCALS = 50;
constexpr int MAX_CLASSES = 32;

// One saved local scope per open anonymous function.
struct saved_scope {
  xvec<local_rec> visible;
  xvec<uint16_t> types;
  xvec<char *> names;
  int exact_types;
  uint16_t function_type;
  int current_function;
};
xvec<saved_scope> saved_scopes;
// Counts members of a refused class too, which never reach cs.members.
int class_member_count = 0;

// sem_value counts the meanings a name has at the moment. Moving an already bound name to another
// slot adds no meaning, so the count rises only when local_num was unset.
void bind_local(ident_hash_elem *ihe, int slot) {
  if (ihe->dn.local_num < 0) ihe->sem_value++;
  ihe->dn.local_num = static_cast<int16_t>(slot);
}

// The test on local_num makes a second unbind of the same name harmless, so the count is not
// lowered twice.
void unbind_local(ident_hash_elem *ihe) {
  if (ihe && ihe->dn.local_num >= 0) {
    ihe->dn.local_num = -1;
    if (ihe->sem_value) ihe->sem_value--;
  }
}

// Names are compared by pointer, which works because equal shared strings are the same object.
// Survivors are moved down in place: dropping a from a, b, a leaves b with n = 1.
void drop_pending_warnings(const char *shared_name) {
  uint32_t k = 0;
  for (uint32_t i = 0; i < cs.warnings.n; i++) {
    if (cs.warnings[i].name == shared_name) {
      free_string(cs.warnings[i].name);
      xfree(cs.warnings[i].text);
    } else {
      cs.warnings[k++] = cs.warnings[i];
    }
  }
  cs.warnings.n = k;
}

// Relies on the arguments being the first slots in local_types. With 5 types already saved and 2
// arguments, the start is 5 and the table grows to 7. Without type checking the start stays -1.
void save_argument_types(cfunc_rec &cf, int num_args) {
  if (!cs.exact_types) return;
  cf.arg_type_start = static_cast<int16_t>(cs.arg_types.n);
  for (int i = 0; i < num_args && static_cast<uint32_t>(i) < cs.local_types.n; i++)
    cs.arg_types.push(cs.local_types[i]);
}

}  // namespace

// ---- functions ----

int define_new_function(char *name, int num_args, int num_locals, int flags, int type) {
  ident_hash_elem *ihe = find_or_add_ident(name, FOA_GLOBAL_SCOPE);
  uint16_t new_flags = static_cast<uint16_t>((type & DECL_MODS) | flags | (cs.exact_types ? FUNC_STRICT_TYPES : 0));
  int f = ihe->dn.function_num;
  if (f >= 0) {
    func_rec &e = cs.functions[f];
    bool is_proto = flags & FUNC_PROTOTYPE;
    // An entry can be given a body only while it is marked FUNC_UNDEFINED, as a prototype is.
    // Having the body clears that bit, so a second one ends here.
    if (!(e.flags & FUNC_UNDEFINED) && !is_proto) {
      yyerror((std::string("Redeclaration of function ") + std::string(name) + ".").c_str());
      return -1;
    }
    if ((e.flags & DECL_NOMASK) && !(e.flags & FUNC_PROTOTYPE) && !is_proto) {
      yyerror((std::string("Illegal to redefine 'nomask' function \"") + std::string(name) + "\"").c_str());
      return -1;
    }
    // Compares a definition with its typed prototype. A different argument count is an error
    // unless the prototype was varargs, while a different return type only warns; in both cases
    // the definition is still entered.
    if (cs.exact_types && (e.flags & FUNC_PROTOTYPE) && (e.type & TYPE_MASK) && !is_proto) {
      if (e.num_arg != num_args && !(e.flags & (DECL_VARARGS | FUNC_TRUE_VARARGS)))
        yyerror("Number of arguments disagrees with previous definition.");
      if (!(e.flags & FUNC_STRICT_TYPES)) yyerror("Called function not compiled with type testing.");
      if ((e.type & TYPE_MASK) != (type & TYPE_MASK))
        yywarn((std::string("Return type doesn't match prototype ") + two_types(e.type, type)).c_str());
    }
    // A further prototype for a known name changes nothing; the existing entry stands.
    if (is_proto) return f;
    drop_pending_warnings(e.name);
    int ci;
    // An own prototype already has a cfuncs record, which the definition reuses. For an inherited
    // entry the rt part does not index this program's cfuncs, so a new record is made.
    if (!(e.flags & FUNC_DEF_BY_INHERIT) && !e.def_prog) {
      ci = e.rt.def.f_index;
    } else {
      ci = static_cast<int>(cs.cfuncs.n);
      cs.cfuncs.push({ref_string(e.name), 0, static_cast<uint16_t>(f), 0, false, -1});
    }
    // Taken after the push above, which may move the array.
    cfunc_rec &cf = cs.cfuncs[ci];
    cf.type = static_cast<uint16_t>(type & TYPE_MASK);
    cf.address = 0;
    // A reused record may still point at the prototype's argument types, so the start is cleared
    // before the definition's types are saved.
    cf.arg_type_start = -1;
    save_argument_types(cf, num_args);
    e.flags = new_flags;
    e.rt.def.num_arg = static_cast<uint8_t>(num_args);
    e.rt.def.num_local = static_cast<uint8_t>(num_locals);
    e.rt.def.f_index = static_cast<uint16_t>(ci);
    // Detaches the entry from the inherited program it may have come from; from here on it counts
    // as this program's own.
    e.def_prog = nullptr;
    e.def_index = -1;
    e.info = 0;
    e.type = static_cast<uint16_t>(type & TYPE_MASK);
    e.num_arg = static_cast<uint8_t>(num_args);
    e.via_inherit = -1;
    return f;
  }
  // The runtime index and the definition index differ once functions are inherited: with 10
  // inherited entries and no own ones, f is 10 and ci is 0.
  f = static_cast<int>(cs.functions.n);
  int ci = static_cast<int>(cs.cfuncs.n);
  cs.cfuncs.push({ref_string(name), static_cast<uint16_t>(type & TYPE_MASK), static_cast<uint16_t>(f), 0, false, -1});
  save_argument_types(cs.cfuncs[ci], num_args);
  func_rec r{};
  r.name = ref_string(name);
  r.flags = new_flags;
  r.rt.def.num_arg = static_cast<uint8_t>(num_args);
  r.rt.def.num_local = static_cast<uint8_t>(num_locals);
  r.rt.def.f_index = static_cast<uint16_t>(ci);
  r.def_prog = nullptr;
  r.def_index = -1;
  r.type = static_cast<uint16_t>(type & TYPE_MASK);
  r.num_arg = static_cast<uint8_t>(num_args);
  r.via_inherit = -1;
  cs.functions.push(r);
  ihe->dn.function_num = static_cast<int16_t>(f);
  ihe->sem_value++;
  return f;
}

// Must run before the arguments are added, since it empties the local tables. The merged type is
// kept in current_function_type, which ga_function_prototype() and ga_function_end() read instead
// of their own type argument.
void ga_function_header(int type, const char *name) {
  free_all_local_names();
  type |= cs.global_modifiers;
  // An explicit public wins over a global private modifier.
  if (type & DECL_PUBLIC) type &= ~DECL_PRIVATE;
  if (type & TYPE_MASK) {
    // Holds the return type itself; any nonzero value also switches type checking on. A function
    // without a type is unchecked, except that create becomes void under strict_types.
    cs.exact_types = type & TYPE_MASK;
  } else {
    cs.exact_types = 0;
    if (pragmas & PRAGMA_STRICT_TYPES) {
      if (strcmp(name, "create") != 0) {
        yyerror("\"#pragma strict_types\" requires type of function");
      } else {
        type |= TYPE_VOID;
        cs.exact_types = TYPE_VOID;
      }
    }
  }
  cs.current_function_type = static_cast<uint16_t>(type);
}

void ga_function_prototype(int, const char *name, int num_args, int flags) {
  int type = cs.current_function_type;
  int fl = FUNC_PROTOTYPE | FUNC_UNDEFINED;
  if (flags & 1) {
    type |= DECL_VARARGS;
    fl |= FUNC_TRUE_VARARGS;
  }
  char *s = make_shared_string(name);
  cs.current_function = define_new_function(s, num_args, 0, fl, type);
  free_string(s);
}

void ga_function_end(int, const char *name, int num_args, int flags, parse_node *body) {
  // Without a body only the cleanup below runs, and the entry stays a prototype.
  if (body) {
    int type = cs.current_function_type;
    int fl = 0;
    if (flags & 1) {
      type |= DECL_VARARGS;
      fl |= FUNC_TRUE_VARARGS;
    }
    // local_types keeps the slots of blocks that have ended, so its size is the full frame: 5
    // slots with 2 arguments give 3 locals.
    int num_locals = static_cast<int>(cs.local_types.n) - num_args;
    if (num_locals < 0) num_locals = 0;
    char *s = make_shared_string(name);
    int f = define_new_function(s, num_args, num_locals, fl, type);
    free_string(s);
    if (f >= 0) {
      uint32_t address = generate_function(body);
      // The address is known only after generation, so it is filled in through the entry's f_index
      // afterwards.
      cs.cfuncs[cs.functions[f].rt.def.f_index].address = address;
    }
  }
  free_all_local_names();
  cs.exact_types = 0;
  cs.current_function = -1;
}

int ga_exact_types() { return cs.exact_types; }

void ga_set_global_modifiers(int modifiers) { cs.global_modifiers = modifiers; }
int ga_global_modifiers() { return cs.global_modifiers; }

// ---- global variables ----

int define_variable(char *name, int type, bool hide) {
  ident_hash_elem *ihe = find_or_add_ident(name, FOA_GLOBAL_SCOPE);
  int slot = static_cast<int>(cs.variables.n);
  if (ihe->dn.global_num >= 0) {
    const var_rec &old = cs.variables[ihe->dn.global_num];
    if (old.type & DECL_NOMASK)
      yyerror((std::string("Illegal to redefine 'nomask' variable \"") + std::string(name) + "\"").c_str());
    // If the variable the name now means is not static, the new one becomes static.
    if (!(old.type & DECL_STATIC)) type |= DECL_STATIC;
    if (hide) {
      type |= DECL_HIDDEN;
    } else {
      ihe->dn.global_num = static_cast<int16_t>(slot);
    }
  } else {
    if (hide) type |= DECL_HIDDEN;
    ihe->dn.global_num = static_cast<int16_t>(slot);
    ihe->sem_value++;
  }
  cs.variables.push({ref_string(name), static_cast<uint16_t>(type)});
  return slot;
}

void ga_global_variable(int type, const char *name, parse_node *init) {
  type |= cs.global_modifiers;
  char *s = make_shared_string(name);
  cs.var_defined = true;
  int slot = define_variable(s, type, false);
  cs.own_var_names.push(cs.variables[slot].name);
  // Read back from the slot because define_variable() may have added modifiers such as
  // DECL_STATIC. The name stays valid after free_string() since the slot holds a reference.
  cs.own_var_types.push(cs.variables[slot].type);
  free_string(s);
  if (!init) return;
  int vt = type & TYPE_MASK;
  if (!compatible_types(vt, init->type)) {
    std::string m = std::string("Type mismatch ") + two_types(vt, init->type) + " when initializing " + name;
    yyerror(m.c_str());
  }
  init = do_promotions(init, vt);
  // The assignment is generated into the initialiser area, in order of declaration, and runs later
  // as part of #global_init#.
  parse_node *tree = node_binary(F_VOID_ASSIGN, init, node_global(F_GLOBAL_LVALUE, slot, vt), 0);
  generate(tree, true);
}

// ---- locals ----

int add_local_name(const char *name, int type) {
  // Reported without stopping: the slot is still added, so slot numbers and the visible list stay
  // in step for the rest of the parse.
  if (cs.local_types.n >= MAX_LOCALS) yyerror("Too many local variables");
  int slot = static_cast<int>(cs.local_types.n);
  cs.local_types.push(static_cast<uint16_t>(type));
  // The pointer is stored as it is, so the caller's text must live as long as the local tables
  // refer to it.
  cs.local_names.push(const_cast<char *>(name ? name : ""));
  ident_hash_elem *ihe = nullptr;
  if (name && *name) {
    ihe = find_or_add_ident(name, FOA_NEEDS_MALLOC);
    bind_local(ihe, slot);
  }
  // Unnamed arguments are listed too, with a null identifier, so that ga_pop_locals() can count
  // entries without regard to names.
  cs.visible.push({ihe, slot});
  return slot;
}

int ga_add_local(const char *name, int type) { return add_local_name(name, type); }

// Ends the visibility of the last n locals but leaves their slots taken: in { int a; } { int b; }
// a has slot 0 and b slot 1.
void ga_pop_locals(int n) {
  while (n-- > 0 && cs.visible.n) {
    unbind_local(cs.visible.back().ihe);
    cs.visible.n--;
  }
}

void free_all_local_names() {
  ga_pop_locals(static_cast<int>(cs.visible.n));
  cs.local_types.clear();
  cs.local_names.clear();
}

int ga_num_locals() { return static_cast<int>(cs.local_types.n); }

int ga_local_type(int n) {
  return n >= 0 && static_cast<uint32_t>(n) < cs.local_types.n ? cs.local_types[n] : TYPE_ANY;
}

// An anonymous function: the enclosing function's locals are hidden and
// its own start from slot 0; checking is on with type mixed.
void ga_anonymous_start() {
  saved_scope s{};
  s.visible = cs.visible;
  s.types = cs.local_types;
  s.names = cs.local_names;
  s.exact_types = cs.exact_types;
  s.function_type = cs.current_function_type;
  s.current_function = cs.current_function;
  for (uint32_t i = 0; i < cs.visible.n; i++) unbind_local(cs.visible[i].ihe);
  // Fresh arrays are needed here: clear() would keep the buffers now shared with the saved scope,
  // and the new locals would overwrite the outer ones.
  cs.visible = xvec<local_rec>{};
  cs.local_types = xvec<uint16_t>{};
  cs.local_names = xvec<char *>{};
  cs.exact_types = TYPE_ANY;
  saved_scopes.push(s);
}

// Restores the enclosing function's scope (anonymous function end).
void restore_enclosing_scope() {
  // The inner names go before the outer ones are bound again. In the other order, a name used in
  // both functions would lose its outer binding.
  ga_pop_locals(static_cast<int>(cs.visible.n));
  cs.visible.release();
  cs.local_types.release();
  cs.local_names.release();
  if (!saved_scopes.n) return;
  saved_scope s = saved_scopes.back();
  saved_scopes.n--;
  cs.visible = s.visible;
  cs.local_types = s.types;
  cs.local_names = s.names;
  cs.exact_types = s.exact_types;
  cs.current_function_type = s.function_type;
  cs.current_function = s.current_function;
  // Binding in order of declaration lets the later one win: with x in slots 0 and 3, x means slot
  // 3 again.
  for (uint32_t i = 0; i < cs.visible.n; i++)
    if (cs.visible[i].ihe) bind_local(cs.visible[i].ihe, cs.visible[i].slot);
}

// Drops scopes left open by a compile that stopped inside an anonymous
// function (parse errors, an unwound error).
void drop_saved_scopes() {
  // Each round takes one scope off, innermost first, and binds the next outer one; the call after
  // the loop unbinds the outermost function's locals.
  while (saved_scopes.n) {
    restore_enclosing_scope();
  }
  free_all_local_names();
}

// ---- classes ----

bool room_for_class() {
  if (cs.classes.n < MAX_CLASSES) return true;
  yyerror("Too many classes: a program may have at most 32.");
  return false;
}

// Opens a class whose members follow. A refused class sets class_being_defined to -2, so its
// members are parsed but not stored, and ga_class_end() returns it to -1.
void ga_class_start(const char *name) {
  class_member_count = 0;
  int idx = store_prog_string(name);
  char *shared = cs.strings[idx];
  ident_hash_elem *ihe = find_or_add_ident(shared, FOA_GLOBAL_SCOPE);
  if (ihe->dn.class_num >= 0) {
    yyerror((std::string("Illegal to redefine class ") + std::string(name)).c_str());
    cs.class_being_defined = -2;
    return;
  }
  if (!room_for_class()) {
    cs.class_being_defined = -2;
    return;
  }
  int c = static_cast<int>(cs.classes.n);
  // The index marks where the members will start. The size stays 0 until ga_class_end(), so
  // lookups in a class still being defined find no members.
  cs.classes.push({static_cast<uint16_t>(idx), 0, 0, static_cast<uint16_t>(cs.members.n)});
  ihe->dn.class_num = static_cast<int16_t>(c);
  ihe->sem_value++;
  cs.class_being_defined = c;
}

void ga_class_member(int type, const char *name) {
  if (++class_member_count > MAX_LOCALS) {
    // The 51st member reports the limit; later ones are dropped silently.
    if (class_member_count == MAX_LOCALS + 1) yyerror("Too many local variables");
    return;
  }
  if (cs.class_being_defined < 0) return;
  cs.members.push({static_cast<uint16_t>(store_prog_string(name)), static_cast<uint16_t>(type)});
}

void ga_class_end() {
  int c = cs.class_being_defined;
  // Works because a class's members are stored in one run: index 7 and 10 members in the table
  // give size 3.
  if (c >= 0) cs.classes[c].size = static_cast<uint16_t>(cs.members.n - cs.classes[c].index);
  cs.class_being_defined = -1;
}

int ga_class_type(ident_hash_elem *ihe) {
  return ihe->dn.class_num >= 0 ? (TYPE_MOD_CLASS | ihe->dn.class_num) : -1;
}

// Returns the member's position within its class. After an unknown name it returns -1 with
// TYPE_ANY, so the caller has a usable type to go on with. c must be a valid class number.
int lookup_class_member(int c, const char *name, int *type) {
  const class_def_t &cd = cs.classes[c];
  for (int i = 0; i < cd.size; i++) {
    const class_member_entry_t &m = cs.members[cd.index + i];
    if (strcmp(prog_string_text(m.name), name) == 0) {
      *type = m.type;
      return i;
    }
  }
  std::string msg = std::string("Class '") + std::string(prog_string_text(cd.name)) + "' has no member '" + name + "'";
  yyerror(msg.c_str());
  *type = TYPE_ANY;
  return -1;
}

// Class numbers are local to a program, so classes are matched by name. If class 2 of p is class 0
// here, the number bits change from 2 to 0 and the modifier and array bits stay.
uint16_t map_class_type(const program_t *p, uint16_t type) {
  if (!(type & TYPE_MOD_CLASS)) return type;
  int c = type & CLASS_NUM_MASK;
  const char *name = c < p->num_classes ? program_string(p, program_classes(p)[c].name) : nullptr;
  for (uint32_t i = 0; name && i < cs.classes.n; i++)
    if (cs.strings[cs.classes[i].name] == name || strcmp(prog_string_text(cs.classes[i].name), name) == 0)
      return static_cast<uint16_t>((type & ~CLASS_NUM_MASK) | i);
  // With no match, the declaration modifiers and the array bit survive: an array of an unknown
  // class becomes an array of TYPE_ANY.
  return static_cast<uint16_t>((type & ~(TYPE_MASK)) | (type & TYPE_MOD_ARRAY) | TYPE_ANY);
}

// Forgets every scope without touching the identifier table (whose
// temporary entries may be gone already).
void forget_local_scopes() {
  // The saved records own their buffers, so these are released before the stack is emptied. The
  // current scope's arrays are only cleared and keep their memory for the next compile.
  for (uint32_t i = 0; i < saved_scopes.n; i++) {
    saved_scopes[i].visible.release();
    saved_scopes[i].types.release();
    saved_scopes[i].names.release();
  }
  saved_scopes.clear();
  cs.visible.clear();
  cs.local_types.clear();
  cs.local_names.clear();
}
