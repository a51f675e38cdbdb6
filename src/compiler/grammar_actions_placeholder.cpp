// grammar_actions_placeholder.cpp — stand-in grammar actions until the
// declarations and code generator are linked in (strong definitions win).
//
// They keep the identifier table truthful (locals, globals, functions and
// classes get their meanings, so the lexer tells DEFINED_NAME from
// IDENTIFIER as the real compiler does) and build plain trees that nothing
// reads.
#include <string>
#include <vector>

#include "compiler/compile_msg.h"
#include "compiler/grammar_actions.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/trees.h"
#include "values/arith.h"

// Turns grammar events into tree nodes and into meanings stored on identifier entries. Local
// scopes run through visible and slot_types: ga_add_local appends to both, ga_pop_locals trims
// visible, and ga_function_end empties both for the next function. Anonymous functions push that
// pair plus exact_types at ga_anonymous_start and get them back at ga_anonymous_end, so the two
// calls must be paired and nested. Globals, functions and classes draw numbers from counters that
// ga_reset sets back to zero. An error is reported through yyerror and parsing goes on, in most
// cases with a usable node.
#define WEAK __attribute__((weak))

namespace {

struct local_slot {
  ident_hash_elem *ihe;  // null for an unnamed argument
  int slot;
};
// Locals currently in scope, innermost last, so leaving a block trims from the back.
std::vector<local_slot> visible;
// Types indexed by slot. Leaving a block does not shrink it, so a slot is not reused within a
// function: add two locals, pop one, add another, and the new one gets slot 2.
std::vector<int> slot_types;
// This stack and the two below are pushed and popped together, one entry per open anonymous
// function, so testing one for emptiness covers the three.
std::vector<std::vector<local_slot>> saved_visible;  // anonymous functions
std::vector<std::vector<int>> saved_types;
std::vector<int> saved_exact;
int exact_types = 0;
int global_modifiers = 0;
int num_functions = 0;
int num_globals = 0;
int num_classes = 0;

// Sets just the two child links; callers fill v and type themselves where the node kind needs
// them.
parse_node *mk(uint16_t kind, parse_node *l = nullptr, parse_node *r = nullptr) {
  parse_node *n = new_node(kind);
  n->l.expr = l;
  n->r.expr = r;
  return n;
}

// Counts uses of locals in the current function context; ga_functional later tests that count.
// Outside such a context there is nothing to record.
void note_local_use() {
  if (current_function_context) current_function_context->num_locals++;
}
void note_object_use() {
  if (current_function_context) current_function_context->bindable |= FP_CTX_USES_OBJECT;
}

// Reports the name, then still returns a node so the caller can go on building its expression. The
// extra local is added only while fewer than 50 are visible; past that, the same name is reported
// again at its next use.
parse_node *undefined(const char *name) {
  std::string m = std::string("Undefined variable '") + name + "'";
  yyerror(m.c_str());
  // Declared as a local so that later uses give no further errors.
  if (visible.size() < 50) ga_add_local(name, TYPE_ANY);
  return mk(NODE_OPCODE_1);
}

}  // namespace

// Clears the lists and counters held here; numbers already written into identifier entries are not
// touched by this call.
WEAK void ga_reset() {
  visible.clear();
  slot_types.clear();
  saved_visible.clear();
  saved_types.clear();
  saved_exact.clear();
  exact_types = global_modifiers = 0;
  num_functions = num_globals = num_classes = 0;
}

WEAK bool ga_inherit(int, const char *) { return false; }
WEAK void ga_set_global_modifiers(int modifiers) { global_modifiers = modifiers; }
WEAK int ga_global_modifiers() { return global_modifiers; }

// A header without a type leaves exact_types at 0, which ga_exact_types reports as checking off.
// Under strict_types that is an error, except for a function named create.
WEAK void ga_function_header(int type, const char *name) {
  exact_types = (type & TYPE_MASK) ? (type & TYPE_MASK) : 0;
  if (!exact_types && (pragmas & PRAGMA_STRICT_TYPES) && std::string(name) != "create")
    yyerror("\"#pragma strict_types\" requires type of function");
}

// A negative function_num means the name is not yet a function. Testing it first lets a prototype
// followed by its definition keep one number and raise sem_value once.
WEAK void ga_function_prototype(int, const char *name, int, int) {
  ident_hash_elem *ihe = find_or_add_ident(name, FOA_GLOBAL_SCOPE);
  if (ihe->dn.function_num < 0) {
    ihe->dn.function_num = static_cast<int16_t>(num_functions++);
    ihe->sem_value++;
  }
}

// Releases whatever is still visible, then empties slot_types so that the next function's slots
// start at 0 again.
WEAK void ga_function_end(int, const char *, int, int, parse_node *) {
  ga_pop_locals(static_cast<int>(visible.size()));
  slot_types.clear();
  exact_types = 0;
}

WEAK void ga_global_variable(int, const char *name, parse_node *) {
  ident_hash_elem *ihe = find_or_add_ident(name, FOA_GLOBAL_SCOPE);
  if (ihe->dn.global_num < 0) {
    ihe->dn.global_num = static_cast<int16_t>(num_globals++);
    ihe->sem_value++;
  }
}

WEAK int ga_exact_types() { return exact_types; }

WEAK void ga_class_start(const char *name) {
  ident_hash_elem *ihe = find_or_add_ident(name, FOA_GLOBAL_SCOPE);
  if (ihe->dn.class_num < 0) {
    ihe->dn.class_num = static_cast<int16_t>(num_classes++);
    ihe->sem_value++;
  }
}
WEAK void ga_class_member(int, const char *) {}
WEAK void ga_class_end() {}
// The class number sits in the low bits beside the class bit: class 3 gives 0x40 | 3 = 0x43.
WEAK int ga_class_type(ident_hash_elem *ihe) {
  return ihe->dn.class_num >= 0 ? (TYPE_MOD_CLASS | ihe->dn.class_num) : -1;
}

// An unnamed argument still takes a slot, keeping argument positions and slot numbers aligned, but
// has no identifier to mark.
WEAK int ga_add_local(const char *name, int type) {
  int slot = static_cast<int>(slot_types.size());
  slot_types.push_back(type);
  ident_hash_elem *ihe = nullptr;
  if (name && *name) {
    ihe = find_or_add_ident(name, FOA_NEEDS_MALLOC);
    // sem_value counts the meanings a name has, so it rises only if the name was not already a
    // local. Redeclaring a visible local replaces the slot number without a second count.
    if (ihe->dn.local_num < 0) ihe->sem_value++;
    ihe->dn.local_num = static_cast<int16_t>(slot);
  }
  visible.push_back({ihe, slot});
  return slot;
}

// Asking for more than are visible stops at an empty list.
WEAK void ga_pop_locals(int n) {
  while (n-- > 0 && !visible.empty()) {
    ident_hash_elem *ihe = visible.back().ihe;
    // Two visible entries may share one identifier. The first pop sets local_num to -1, and the
    // second then skips the decrement, matching the single increment made in ga_add_local.
    if (ihe && ihe->dn.local_num >= 0) {
      ihe->dn.local_num = -1;
      if (ihe->sem_value) ihe->sem_value--;
    }
    visible.pop_back();
  }
}

// Counts slots handed out so far in this function, including those whose names have gone out of
// scope.
WEAK int ga_num_locals() { return static_cast<int>(slot_types.size()); }
WEAK int ga_local_type(int n) {
  return n >= 0 && n < static_cast<int>(slot_types.size()) ? slot_types[static_cast<size_t>(n)] : TYPE_ANY;
}

WEAK parse_node *ga_number(int32_t value) {
  parse_node *n = mk(NODE_NUMBER);
  n->v.number = value;
  // A zero is typed TYPE_ANY instead of TYPE_NUMBER. Folded constants pass through here too, so !5
  // becomes 0 and gets TYPE_ANY as well.
  n->type = value ? TYPE_NUMBER : TYPE_ANY;
  return n;
}
WEAK parse_node *ga_real(float value) {
  parse_node *n = mk(NODE_REAL);
  n->v.real = value;
  n->type = TYPE_REAL;
  return n;
}
WEAK parse_node *ga_string(const char *) {
  parse_node *n = mk(NODE_STRING);
  n->type = TYPE_STRING;
  return n;
}

// Locals are tested before globals, so a local hides a global of the same name. The two cases also
// leave different marks on the function context.
WEAK parse_node *ga_variable(ident_hash_elem *ihe) {
  if (ihe->dn.local_num >= 0) {
    note_local_use();
    return mk(NODE_OPCODE_1);
  }
  if (ihe->dn.global_num >= 0) {
    note_object_use();
    return mk(NODE_OPCODE_1);
  }
  return undefined(ihe->name);
}
WEAK parse_node *ga_undefined_variable(const char *name) { return undefined(name); }
WEAK parse_node *ga_parameter(int n) {
  parse_node *p = mk(NODE_PARAMETER);
  p->v.number = n;
  return p;
}

WEAK parse_node *ga_binary(int, int, parse_node *l, parse_node *r) { return mk(NODE_BINARY_OP, l, r); }
WEAK parse_node *ga_logical(int, parse_node *l, parse_node *r) { return mk(NODE_LAND_LOR, l, r); }
WEAK parse_node *ga_unary(int op, parse_node *x) {
  // Constants fold, so that "-1" reads as the constant it is.
  if (x && x->kind == NODE_NUMBER) {
    int32_t v = x->v.number;
    // An operator other than '-' and '~' is taken as logical not: ~5 gives -6, !0 gives 1.
    v = op == '-' ? marl_arith::neg(v) : op == '~' ? ~v : !v;
    return ga_number(v);
  }
  return mk(NODE_UNARY_OP, nullptr, x);
}
WEAK parse_node *ga_conditional(parse_node *c, parse_node *a, parse_node *b) {
  parse_node *n = mk(NODE_IF, a, b);
  n->v.expr = c;
  return n;
}
WEAK parse_node *ga_assign(parse_node *lv, int, parse_node *value) { return mk(NODE_BINARY_OP, value, lv); }
WEAK parse_node *ga_incdec(bool, bool, parse_node *lv) { return mk(NODE_UNARY_OP, nullptr, lv); }
WEAK parse_node *ga_cast(int type, parse_node *expr) {
  // Retypes the node in place. The narrowing drops the modifier bits above 0xff and keeps the base
  // type, array and class bits: 0x0122 becomes 0x22.
  if (expr) expr->type = static_cast<uint8_t>(type);
  return expr;
}
WEAK parse_node *ga_comma(parse_node *l, parse_node *r) { return mk(NODE_TWO_VALUES, l, r); }
// Rejects only literal constants; other expressions pass unchecked. The node is returned even
// after the error.
WEAK parse_node *ga_lvalue(parse_node *expr) {
  if (expr && (expr->kind == NODE_NUMBER || expr->kind == NODE_REAL || expr->kind == NODE_STRING))
    yyerror("Illegal lvalue");
  return expr;
}
WEAK parse_node *ga_index(parse_node *v, parse_node *i, bool) { return mk(NODE_BINARY_OP, i, v); }
// The bounds share a pair node because the value takes the left link. A null hi stays null there,
// meaning "to the end".
WEAK parse_node *ga_range(parse_node *v, parse_node *lo, bool, parse_node *hi, bool) {
  return mk(NODE_TERNARY_OP, v, mk(NODE_TWO_VALUES, lo, hi));
}
WEAK parse_node *ga_member(parse_node *v, const char *) { return mk(NODE_UNARY_OP_1, nullptr, v); }

// Appends without walking the list. Adding a then b: the first call makes the head, with both its
// links on a's link; the second hangs b's link on a's and moves the head's l to it. The running
// count is kept in the head's type field, while in a link that field holds the spread flag.
WEAK parse_node *ga_list_add(parse_node *list, parse_node *element, bool spread) {
  // Head: v = element count, l = last link; links: v = element, r = next.
  parse_node *link = mk(NODE_TWO_VALUES);
  link->v.expr = element;
  link->type = spread ? 1 : 0;
  if (!list) {
    list = mk(NODE_TWO_VALUES);
    list->r.expr = link;
  } else {
    list->l.expr->r.expr = link;
  }
  list->l.expr = link;
  list->type++;
  return list;
}
WEAK parse_node *ga_array(parse_node *list) { return mk(NODE_CALL_1, nullptr, list); }
WEAK parse_node *ga_mapping(parse_node *list) { return mk(NODE_CALL_1, nullptr, list); }

WEAK parse_node *ga_call(ident_hash_elem *, parse_node *args) {
  note_object_use();
  return mk(NODE_CALL, nullptr, args);
}
WEAK parse_node *ga_call_undeclared(const char *name, parse_node *args) {
  // A plain name is declared as a function here, so later calls find it defined. Names that start
  // with ':' or contain "::" are qualified calls and must not create an entry.
  if (name[0] != ':' && std::string(name).find("::") == std::string::npos) {
    ga_function_prototype(0, name, 0, 0);
  }
  note_object_use();
  return mk(NODE_CALL, nullptr, args);
}
WEAK parse_node *ga_call_efun(const char *, parse_node *args) { return mk(NODE_EFUN, nullptr, args); }
WEAK parse_node *ga_call_other(parse_node *ob, const char *, parse_node *args) {
  return mk(NODE_EFUN, ob, args);
}
WEAK parse_node *ga_evaluate(parse_node *f, parse_node *args) { return mk(NODE_EFUN, f, args); }
WEAK parse_node *ga_new_class(ident_hash_elem *ihe, parse_node *inits) {
  if (ihe->dn.class_num < 0) {
    std::string m = std::string("Undefined class '") + ihe->name + "'";
    yyerror(m.c_str());
  }
  return mk(NODE_EFUN, nullptr, inits);
}
WEAK parse_node *ga_class_init(const char *, parse_node *value, parse_node *) { return value; }
// Hands back the caller's own pointer on success; null tells the caller that the error has already
// been reported.
WEAK const char *ga_efun_override(const char *name) {
  ident_hash_elem *ihe = lookup_ident(name);
  if (!ihe || ihe->dn.efun_num < 0) {
    std::string m = std::string("Unknown efun: ") + name;
    yyerror(m.c_str());
    return nullptr;
  }
  return name;
}
WEAK parse_node *ga_sscanf(parse_node *a, parse_node *b, parse_node *lv) {
  return mk(NODE_LVALUE_EFUN, mk(NODE_TWO_VALUES, a, b), lv);
}
WEAK parse_node *ga_parse_command(parse_node *a, parse_node *b, parse_node *c, parse_node *lv) {
  return mk(NODE_LVALUE_EFUN, mk(NODE_TWO_VALUES, a, mk(NODE_TWO_VALUES, b, c)), lv);
}
WEAK parse_node *ga_catch(parse_node *body) { return mk(NODE_CATCH, nullptr, body); }
WEAK parse_node *ga_time_expression(parse_node *body) { return mk(NODE_TIME_EXPRESSION, nullptr, body); }

WEAK parse_node *ga_function_name(int value, parse_node *args, bool with_args) {
  // The kind is the low byte of value; the whole value, upper bits included, is stored in the
  // node.
  int kind = value & 0xff;
  if (kind == FP_KIND_LOCAL) yyerror("Illegal to use local variable in a functional.");
  if (with_args && (kind == FP_KIND_LOCAL || kind == FP_KIND_GLOBAL)) yyerror("Can't give parameters to functional.");
  parse_node *n = mk(NODE_FUNCTION_CONSTRUCTOR, nullptr, args);
  n->v.number = value;
  return n;
}
// Relies on the body having been built already, since building it is what raises num_locals
// through ga_variable.
WEAK parse_node *ga_functional(parse_node *body) {
  if (current_function_context && current_function_context->num_locals)
    yyerror("Illegal to use local variable in functional.");
  return mk(NODE_FUNCTION_CONSTRUCTOR, body, nullptr);
}
// Counts the bound values in the current function context. A local read inside $(expr) goes
// through ga_variable like other reads.
WEAK parse_node *ga_bound_value(parse_node *expr) {
  if (current_function_context) current_function_context->num_values++;
  return mk(NODE_OPCODE_1, expr, nullptr);
}
// Copies the outer state before wiping it, and takes the local meaning off the outer names so that
// lookups inside do not find them. Slots restart at 0 for the inner function.
WEAK void ga_anonymous_start() {
  // The enclosing function's locals are hidden inside.
  saved_visible.push_back(visible);
  saved_types.push_back(slot_types);
  saved_exact.push_back(exact_types);
  for (auto &l : visible) {
    if (l.ihe && l.ihe->dn.local_num >= 0) {
      l.ihe->dn.local_num = -1;
      if (l.ihe->sem_value) l.ihe->sem_value--;
    }
  }
  visible.clear();
  slot_types.clear();
  exact_types = TYPE_ANY;
}
WEAK parse_node *ga_anonymous_end(int, int, parse_node *body) {
  // Inner names must go before the outer ones return, as both may use the same identifier. Take an
  // outer x in slot 0: start sets local_num to -1, an inner x sets its own slot, this pop sets -1
  // again, and the loop below restores 0 along with its sem_value count.
  ga_pop_locals(static_cast<int>(visible.size()));
  if (!saved_visible.empty()) {
    visible = saved_visible.back();
    slot_types = saved_types.back();
    exact_types = saved_exact.back();
    saved_visible.pop_back();
    saved_types.pop_back();
    saved_exact.pop_back();
    for (auto &l : visible) {
      if (l.ihe && l.ihe->dn.local_num < 0) {
        l.ihe->dn.local_num = static_cast<int16_t>(l.slot);
        l.ihe->sem_value++;
      }
    }
  }
  return mk(NODE_ANON_FUNC, nullptr, body);
}

WEAK parse_node *ga_sequence(parse_node *a, parse_node *b) { return mk(NODE_TWO_VALUES, a, b); }
WEAK parse_node *ga_expression_statement(parse_node *e) { return e; }
WEAK parse_node *ga_if(parse_node *c, parse_node *t, parse_node *e) {
  parse_node *n = mk(NODE_IF, t, e);
  n->v.expr = c;
  return n;
}
WEAK parse_node *ga_while(parse_node *test, parse_node *body) {
  parse_node *n = mk(NODE_LOOP, nullptr, test);
  // A type of 1 marks a loop that tests before its body; ga_for uses the same mark, ga_foreach
  // uses 2, and ga_do leaves the field as mk made it.
  n->type = 1;
  n->v.expr = body;
  return n;
}
WEAK parse_node *ga_do(parse_node *body, parse_node *test) {
  parse_node *n = mk(NODE_LOOP, nullptr, test);
  n->v.expr = body;
  return n;
}
WEAK parse_node *ga_for(parse_node *init, parse_node *test, parse_node *step, parse_node *body) {
  parse_node *n = mk(NODE_LOOP, step, test);
  n->type = 1;
  n->v.expr = body;
  // The initialiser sits outside the loop node, paired ahead of it, so it is not part of what
  // repeats.
  return mk(NODE_TWO_VALUES, init, n);
}
// A null ihe means the name has no identifier entry, and the message then takes its text from
// name. An entry that is neither local nor global, such as a function name, is refused too.
WEAK parse_node *ga_foreach_var(ident_hash_elem *ihe, const char *name) {
  if (!ihe || (ihe->dn.local_num < 0 && ihe->dn.global_num < 0)) {
    std::string m = std::string("'") + (ihe ? ihe->name : name) + "' is not a local or a global variable.";
    yyerror(m.c_str());
  }
  return mk(NODE_OPCODE_1);
}
WEAK parse_node *ga_foreach_local(int) { return mk(NODE_OPCODE_1); }
WEAK parse_node *ga_foreach(parse_node *vars, parse_node *expr, parse_node *body) {
  parse_node *n = mk(NODE_LOOP, vars, expr);
  n->type = 2;
  n->v.expr = body;
  return n;
}
WEAK parse_node *ga_return(parse_node *value) { return mk(NODE_RETURN, nullptr, value); }
WEAK parse_node *ga_jump(int kind, bool) {
  parse_node *n = mk(NODE_CONTROL_JUMP);
  n->v.number = kind;
  return n;
}
WEAK parse_node *ga_local_init(int, parse_node *value, bool) { return mk(NODE_BINARY_OP, value, nullptr); }
WEAK void ga_switch_start() {}
// Keeps just the low bound; the high bound and the range flag are not stored in the node.
WEAK parse_node *ga_case_number(int32_t lo, int32_t, bool) {
  parse_node *n = mk(NODE_CASE_NUMBER);
  n->v.number = lo;
  return n;
}
WEAK parse_node *ga_case_string(const char *) { return mk(NODE_CASE_STRING); }
WEAK parse_node *ga_case_default() { return mk(NODE_DEFAULT); }
// Uses the same node kind whether the labels were numbers or strings, as the context flags are
// ignored.
WEAK parse_node *ga_switch_end(parse_node *expr, parse_node *body, int) {
  return mk(NODE_SWITCH_NUMBERS, expr, body);
}
