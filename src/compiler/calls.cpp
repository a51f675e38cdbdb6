// calls.cpp — calls to the program's functions, simul_efuns and efuns, the
// checks of their arguments, class values and function pointers.
#include <string>

#include "compiler/compile_msg.h"
#include "compiler/compile_state.h"
#include "compiler/compiler.h"
#include "compiler/grammar_actions.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "efuns/efun_table.h"
#include "interpreter/instrs.h"
#include "values/stralloc.h"

namespace {

// Turns parsed calls, class constructions and function-pointer literals into parse nodes. A plain
// call goes through ga_call, which picks a program function, simul_efun or efun and falls back to
// an undeclared placeholder; efun calls, including call_other and evaluate, meet in
// validate_efun_call. An argument list is a head node whose r.expr is the first link; each link
// holds its expression in v.expr, a spread mark in type and the next link in r.expr. Uses of the
// object are noted on current_function_context while a body is parsed, and ga_functional and
// ga_anonymous_end read them when it ends.
inline bool exact() { return cs.exact_types != 0; }

// Outside a functional or anonymous function there is no context, so nothing is noted. The flag
// becomes FP_NOT_BINDABLE in ga_functional and bit 0x10000 in ga_anonymous_end.
void mark_uses_object() {
  if (current_function_context) current_function_context->bindable |= FP_CTX_USES_OBJECT;
}

// The declared type of argument i of runtime function f, or -1 when the
// function has no saved argument types.
int declared_arg_type(int f, int i) {
  const func_rec &e = cs.functions[f];
  // Without def_prog the function belongs to the program being compiled, whose types are still in
  // the cs tables; otherwise they come from the saved tables of the inherited program. Neither
  // path checks i, so the caller keeps it below the declared argument count.
  if (!e.def_prog) {
    const cfunc_rec &cf = cs.cfuncs[e.rt.def.f_index];
    if (cf.arg_type_start < 0) return -1;
    return cs.arg_types[cf.arg_type_start + i];
  }
  const program_t *p = e.def_prog;
  const int16_t *starts = program_argument_type_start(p);
  if (!starts) return -1;
  const runtime_function_t &rf = program_runtime_functions(p)[e.def_index];
  int start = starts[rf.def.f_index];
  if (start < 0) return -1;
  return map_class_type(p, program_argument_types(p)[start + i]);
}

// Serves both program functions and simul_efuns. The type is narrowed to eight bits, so callers
// pass it already masked with TYPE_MASK.
parse_node *call_node(int opcode, int index, parse_node *args, int type) {
  check_argument_count(args);
  parse_node *n = new_node(NODE_CALL);
  n->v.number = opcode;
  n->l.number = index;
  n->r.expr = args;
  n->type = static_cast<uint8_t>(type);
  return n;
}

// Keeps the low ten bits of the token, which leaves bit 0x400 free for validate_efun_call to mark
// an efun without a value.
int opcode_of_efun(int efun) { return predefs[efun].token & 0x3ff; }

// The type list of argument i of an efun (ended by 0), or null.
const int32_t *efun_arg_list(int efun, int i) {
  int at = predefs[efun].arg_index;
  if (at < 0) return nullptr;
  const int32_t *p = efun_arg_types + at;
  // The lists lie end to end. With {A, B, 0, C, 0} and i = 1 the loop passes A, B and the first 0
  // and stops on C. Only the 0 marks bound the walk, so i must be an argument the table covers.
  for (int k = 0; k < i; k++) {
    while (*p) p++;
    p++;
  }
  return p;
}

// Checks (and converts) the arguments of an efun against its type lists.
void check_efun_arguments(int efun, parse_node *args, const char *name) {
  if (!args) return;
  int i = 0;
  for (parse_node *l = args->r.expr; l; l = l->r.expr, i++) {
    // How many values a spread yields is unknown here, so later arguments have no fixed position
    // to check against.
    if (l->type) break;  // spread
    const int32_t *list = efun_arg_list(efun, i);
    if (!list || !*list) continue;
    int t = l->v.expr->type;
    int match = -1;
    bool has_int = false, has_float = false;
    // The first compatible type wins, but the loop still runs to the end, because has_int and
    // has_float must cover the whole list.
    for (const int32_t *p = list; *p; p++) {
      if (*p == TYPE_NUMBER) has_int = true;
      if (*p == TYPE_REAL) has_float = true;
      if (match < 0 && compatible_types(t, *p)) match = *p;
    }
    if (match < 0) {
      yyerror((std::string("Bad argument ") + std::to_string(i + 1) + " to efun " + name + "()").c_str());
    } else if (match == TYPE_REAL && !has_int && t == TYPE_NUMBER) {
      l->v.expr = promote_to_float(l->v.expr);
    } else if (match == TYPE_NUMBER && !has_float && t == TYPE_REAL) {
      l->v.expr = promote_to_int(l->v.expr);
    }
  }
}

}  // namespace

// ---- program functions ----

int validate_function_call(int f, parse_node *args) {
  func_rec &e = cs.functions[f];
  int argc = list_count(args);
  bool spread = list_has_spread(args);
  // Mixed as the result type keeps the surrounding expression from raising further type errors.
  if (e.flags & DECL_HIDDEN) {
    yyerror((std::string("Illegal to call private function '") + std::string(e.name) + "'").c_str());
    return TYPE_ANY;
  }
  if (exact()) {
    // The reported flag, set by ga_call_undeclared, stops a second message about a function that
    // was already complained about.
    if ((e.flags & FUNC_UNDEFINED) && !(e.flags & (FUNC_PROTOTYPE | FUNC_DEF_BY_INHERIT)) && !e.reported)
      yyerror((std::string("Function ") + std::string(e.name) + " undefined").c_str());
    if ((e.flags & FUNC_STRICT_TYPES) && !(e.flags & DECL_VARARGS)) {
      if (spread) {
        yyerror((std::string("Illegal to pass a variable number of arguments to non-varargs function ") + std::string(e.name) +
                 "\n")
                    .c_str());
      } else if (argc != e.num_arg) {
        std::string m = std::string("Wrong number of arguments to ") + std::string(e.name) +
                        std::string("\n    Expected: ") + std::to_string(e.num_arg) + std::string("  Got: ") + std::to_string(argc);
        yyerror(m.c_str());
      }
    }
    // The last parameter of a true varargs function collects the remaining arguments, so it is
    // left out of the check: with num_arg 3 only the first two are compared.
    int n = e.num_arg - ((e.flags & FUNC_TRUE_VARARGS) ? 1 : 0);
    int i = 0;
    for (parse_node *l = args ? args->r.expr : nullptr; l && i < n; l = l->r.expr, i++) {
      if (l->type) break;
      int decl = declared_arg_type(f, i);
      if (decl < 0) break;
      int t = l->v.expr->type;
      if (!compatible_types(t, decl)) {
        std::string m = std::string("Bad type for argument ") + std::to_string(i + 1) + " of " + e.name + std::string(" ") + two_types(decl, t);
        yyerror(m.c_str());
      }
    }
  }
  // A type of 0 after masking means none was declared, and the call then counts as mixed.
  int t = e.type & TYPE_MASK;
  return t ? t : TYPE_ANY;
}

// A negative number means the name has no such meaning. The order of the tests lets a program
// function hide a simul_efun of the same name, and a simul_efun hide an efun. Only the program
// function marks the context as using the object.
parse_node *ga_call(ident_hash_elem *ihe, parse_node *args) {
  if (ihe->dn.function_num >= 0) {
    int f = ihe->dn.function_num;
    int type = validate_function_call(f, args);
    mark_uses_object();
    return call_node(F_CALL, f, args, type);
  }
  if (ihe->dn.simul_num >= 0)
    return call_node(F_SIMUL_EFUN, ihe->dn.simul_num, args, simul_efun_return_type(ihe->dn.simul_num) & TYPE_MASK);
  if (ihe->dn.efun_num >= 0) return validate_efun_call(ihe->dn.efun_num, args);
  return ga_call_undeclared(ihe->name, args);
}

parse_node *ga_call_undeclared(const char *name, parse_node *args) {
  if (strstr(name, "::")) return arrange_call_inherited(name, args);
  char *s = make_shared_string(name);
  int saved = cs.exact_types;
  cs.exact_types = 0;  // the placeholder entry is not a typed prototype
  // FUNC_PROTOTYPE beside FUNC_UNDEFINED lets later calls through the "undefined" test in
  // validate_function_call. The entry gives this call an index before any definition has been
  // seen.
  int f = define_new_function(s, 0, 0, FUNC_UNDEFINED | FUNC_PROTOTYPE, 0);
  cs.exact_types = saved;
  free_string(s);
  if (f < 0) return node_number(0);
  // This test needs the restored value; while exact_types is 0 for the placeholder it would never
  // report.
  if (exact()) {
    yyerror((std::string("Undefined function ") + std::string(name)).c_str());
    cs.functions[f].reported = true;
  }
  mark_uses_object();
  return call_node(F_CALL, f, args, TYPE_ANY);
}

// ---- efuns ----

parse_node *validate_efun_call(int efun, parse_node *args) {
  if (efun < 0 || efun >= NUM_PREDEFS) return node_number(0);
  const efun_def &pd = predefs[efun];
  const char *name = pd.name;
  // The size of an array literal is known now, so sizeof(({ f(), 1 })) becomes f() with its value
  // popped, followed by the constant 2. If no element has a side effect, only the number remains.
  if (efun == EFUN_INDEX_sizeof && list_count(args) == 1 && !list_has_spread(args)) {
    parse_node *a = args->r.expr->v.expr;
    if (a->kind == NODE_CALL_1 && a->v.number == F_AGGREGATE) {
      parse_node *n = node_number(a->l.number);
      parse_node *side = insert_pop_value(a);
      return side ? node_two(side, n) : n;
    }
  }
  bool spread = list_has_spread(args);
  int argc = list_count(args);
  if (!spread) {
    // The default is filled in only when exactly one argument is missing: with min_args 1, an
    // empty call gets this_object() or the default number appended.
    if (pd.Default != DEFAULT_NONE && argc == pd.min_args - 1) {
      parse_node *d = pd.Default == DEFAULT_THIS_OBJECT ? validate_efun_call(EFUN_INDEX_this_object, nullptr)
                                                         : node_number(pd.Default);
      args = list_append(args, d, false);
      argc++;
    }
  } else if (pd.max_args != -1) {
    yyerror((std::string("Illegal to pass variable number of arguments to non-varargs efun ") + std::string(name)).c_str());
  }
  // A spread may yield no values, so only plain arguments count towards the minimum: with min_args
  // 2, one plain argument and a spread are still too few.
  int plain = 0;
  for (parse_node *l = args ? args->r.expr : nullptr; l; l = l->r.expr)
    if (!l->type) plain++;
  if (plain < pd.min_args) {
    yyerror((std::string("Too few arguments to ") + std::string(name)).c_str());
    return node_number(0);
  }
  if (pd.max_args != -1 && argc > pd.max_args) {
    yyerror((std::string("Too many arguments to ") + std::string(name)).c_str());
    return node_number(0);
  }
  check_argument_count(args);
  if (exact() && pd.max_args != -1) check_efun_arguments(efun, args, name);
  parse_node *n = new_node(NODE_EFUN);
  n->v.number = opcode_of_efun(efun);
  n->l.number = argc;
  n->r.expr = args;
  // Bit 0x400 tells insert_pop_value that the efun leaves no value, so that no F_POP is added
  // after it.
  if (pd.ret_type == TYPE_NOVALUE) {
    n->type = TYPE_VOID;
    n->v.number |= 0x400;
  } else {
    n->type = static_cast<uint8_t>(pd.ret_type & TYPE_MASK);
  }
  return n;
}

parse_node *make_efun_call(int efun, parse_node *args) { return validate_efun_call(efun, args); }

// Looks only among the efuns, so program functions and simul_efuns of the same name are passed
// over.
parse_node *ga_call_efun(const char *name, parse_node *args) {
  int idx = lookup_predef(name);
  if (idx < 0) {
    yyerror((std::string("Unknown efun: ") + std::string(name)).c_str());
    return node_number(0);
  }
  return validate_efun_call(idx, args);
}

const char *ga_efun_override(const char *name) {
  if (lookup_predef(name) < 0) {
    yyerror((std::string("Unknown efun: ") + std::string(name)).c_str());
    return nullptr;
  }
  // Built by appending: g++ 12 warns falsely (-Wrestrict) on "x" + string.
  std::string file = "/";
  file += current_file ? current_file : "";
  // Drops the last two characters, so "/std/x.c" becomes "/std/x". The size test keeps the
  // subtraction from wrapping when current_file is null and the text is just "/".
  if (file.size() >= 2) file.resize(file.size() - 2);
  std::string main = "/";
  main += prog_string_text(0);
  if (!compiler_valid_override(file.c_str(), name, main.c_str())) {
    yyerror("Invalid simulated efunction override");
    return nullptr;
  }
  return name;
}

namespace {

// Relinks the expressions of rest into a new list and carries over each spread mark; a null rest
// gives a list of one.
parse_node *prepend(parse_node *first, parse_node *rest) {
  parse_node *list = list_append(nullptr, first, false);
  for (parse_node *l = rest ? rest->r.expr : nullptr; l; l = l->r.expr) list = list_append(list, l->v.expr, l->type);
  return list;
}

}  // namespace

parse_node *ga_call_other(parse_node *object, const char *function, parse_node *args) {
  parse_node *list = prepend(object ? object : node_number(0), nullptr);
  list = list_append(list, ga_string(function), false);
  for (parse_node *l = args ? args->r.expr : nullptr; l; l = l->r.expr) list = list_append(list, l->v.expr, l->type);
  parse_node *n = validate_efun_call(EFUN_INDEX_call_other, list);
  // What the called function returns is known only at run time, so the efun's own return type is
  // replaced.
  n->type = TYPE_ANY;
  return n;
}

parse_node *ga_evaluate(parse_node *function, parse_node *args) {
  parse_node *n = validate_efun_call(EFUN_INDEX_evaluate, prepend(function ? function : node_number(0), args));
  n->type = TYPE_ANY;
  return n;
}

// ---- classes ----

parse_node *ga_class_init(const char *member, parse_node *value, parse_node *) {
  parse_node *n = new_node(NODE_TWO_VALUES);
  // The member name travels in v.expr as a cast char pointer, not as a node. Only ga_new_class may
  // read it, and the text must live until then.
  n->v.expr = reinterpret_cast<parse_node *>(const_cast<char *>(member));
  n->l.expr = value ? value : node_number(0);
  return n;
}

parse_node *ga_new_class(ident_hash_elem *class_name, parse_node *inits) {
  int c = class_name->dn.class_num;
  if (c < 0) {
    yyerror((std::string("Undefined class '") + std::string(class_name->name) + "'").c_str());
    return node_number(0);
  }
  int type = TYPE_MOD_CLASS | c;
  if (!inits) return node_opcode_1(F_NEW_EMPTY_CLASS, c, type);
  int size = cs.classes[c].size;
  xvec<parse_node *> values;
  // One slot per member puts the values in member order, however the initialisers were written:
  // members a, b with only b: 2 give 0, 2. A member named twice keeps the last value.
  for (int i = 0; i < size; i++) values.push(nullptr);
  for (parse_node *l = inits->r.expr; l; l = l->r.expr) {
    parse_node *init = l->v.expr;
    int mtype;
    int idx = lookup_class_member(c, reinterpret_cast<const char *>(init->v.expr), &mtype);
    if (idx >= 0) values[idx] = init->l.expr;
  }
  parse_node *seq = nullptr;
  for (int i = 0; i < size; i++) seq = node_two(seq, values[i] ? values[i] : node_number(0));
  values.release();
  return node_unary_1(F_NEW_CLASS, c, seq, type);
}

// ---- function pointers ----

namespace {

parse_node *fp_node(int kind, int operand, parse_node *body, parse_node *bound) {
  parse_node *n = new_node(NODE_FUNCTION_CONSTRUCTOR);
  // The operand starts at bit 8, the same packing that ga_function_name takes apart in its value.
  n->v.number = kind | (operand << 8);
  n->l.expr = body;
  n->r.expr = bound;
  n->type = TYPE_FUNCTION;
  return n;
}

}  // namespace

parse_node *ga_function_name(int value, parse_node *args, bool with_args) {
  int kind = value & 0xff;
  int index = value >> 8;
  switch (kind) {
    case FP_KIND_LOCAL:
      yyerror("Illegal to use local variable in a functional.");
      return node_number(0);
    case FP_KIND_GLOBAL: {
      if (with_args) {
        yyerror("Can't give parameters to functional.");
        return node_number(0);
      }
      const var_rec &v = cs.variables[index];
      if (v.type & DECL_HIDDEN) yyerror((std::string("Illegal to use private variable '") + std::string(v.name) + "'").c_str());
      // There is no function to point at, so the pointer wraps a body that reads the global; it
      // cannot be bound elsewhere because the variable belongs to this object.
      return fp_node(FP_FUNCTIONAL | FP_NOT_BINDABLE, 0, node_global(F_GLOBAL, index, v.type & TYPE_MASK), nullptr);
    }
    case FP_KIND_FUNCTION: {
      const func_rec &e = cs.functions[index];
      if (e.flags & DECL_HIDDEN) yyerror((std::string("Illegal to call private function '") + std::string(e.name) + "'").c_str());
      return fp_node(FP_LOCAL, index, nullptr, args);
    }
    case FP_KIND_SIMUL:
      return fp_node(FP_SIMUL, index, nullptr, args);
    case FP_KIND_EFUN: {
      const efun_def &pd = predefs[index];
      if (args) {
        // The arguments given here are only the first ones of the later call, so too many is an
        // error but too few is not.
        if (pd.max_args != -1 && list_count(args) > pd.max_args) {
          yyerror((std::string("Too many arguments to ") + std::string(pd.name)).c_str());
        } else if (exact()) {
          check_efun_arguments(index, args, pd.name);
        }
      }
      return fp_node(FP_EFUN, opcode_of_efun(index), nullptr, args);
    }
  }
  return node_number(0);
}

parse_node *ga_functional(parse_node *body) {
  function_context_t *ctx = current_function_context;
  int kind = FP_FUNCTIONAL;
  int params = 0;
  parse_node *values = nullptr;
  if (ctx) {
    // ga_variable counts each local named in the body. Values made by ga_bound_value are also read
    // with F_LOCAL but are not counted, so they stay legal.
    if (ctx->num_locals) yyerror("Illegal to use local variable in functional.");
    if (ctx->bindable & FP_CTX_USES_OBJECT) kind |= FP_NOT_BINDABLE;
    params = ctx->num_parameters > 0 ? ctx->num_parameters : 0;
    values = ctx->values_list;
  }
  return fp_node(kind, params, body ? body : node_number(0), values);
}

parse_node *ga_bound_value(parse_node *expr) {
  function_context_t *ctx = current_function_context;
  if (!expr) expr = node_number(0);
  if (!ctx) return expr;
  // The expression moves to the list stored with the pointer, and the body reads it by position:
  // the first bound value is slot 0, the next slot 1.
  int idx = ctx->num_values++;
  ctx->values_list = list_append(ctx->values_list, expr, false);
  return node_opcode_1(F_LOCAL, idx, expr->type);
}

parse_node *ga_anonymous_end(int num_args, int, parse_node *body) {
  function_context_t *ctx = current_function_context;
  // local_types counts the arguments too: 5 entries with 2 arguments leave 3 locals. This and the
  // context flag must be read before restore_enclosing_scope() below.
  int num_locals = static_cast<int>(cs.local_types.n) - num_args;
  if (num_locals < 0) num_locals = 0;
  parse_node *n = new_node(NODE_ANON_FUNC);
  n->v.number = num_args | ((ctx && (ctx->bindable & FP_CTX_USES_OBJECT)) ? 0x10000 : 0);
  n->l.number = num_locals;
  n->r.expr = body;
  n->type = TYPE_FUNCTION;
  restore_enclosing_scope();
  return n;
}
