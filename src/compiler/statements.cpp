// statements.cpp — the parse trees of statements: conditions, loops (with
// their test rewriting), foreach, returns, jumps, local initialisers and
// switches (their labels are sorted and checked when the switch ends).
#include <algorithm>
#include <string>

#include "compiler/compile_msg.h"
#include "compiler/compile_state.h"
#include "compiler/grammar_actions.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/string_ids.h"
#include "interpreter/instrs.h"

namespace {

// Turns the pieces of a statement, passed in as parse nodes, into one node or a short sequence,
// picking cheaper opcodes where the shape of a test or step allows. Missing pieces arrive as null
// and are replaced by a number node or left out, depending on the statement. Types of locals,
// globals and the current function come from the shared state cs. Switches also need a stack:
// ga_switch_start pushes a label list, the ga_case functions add to the innermost one, and
// ga_switch_end pops it and builds the sorted chain.
inline bool is_zero(const parse_node *n) { return n && n->kind == NODE_NUMBER && n->v.number == 0; }
inline bool is_local_read(const parse_node *n) {
  return n && n->kind == NODE_OPCODE_1 && n->v.number == F_LOCAL;
}

// Strips a comparison with literal 0 from a condition: x != 0 becomes x. This holds only where
// truth alone matters, since for x = 7 the comparison yields 1 and not 7.
parse_node *reduce_ne_zero(parse_node *c) {
  if (c && c->kind == NODE_BINARY_OP && c->v.number == F_NE) {
    if (is_zero(c->r.expr)) return c->l.expr;
    if (is_zero(c->l.expr)) return c->r.expr;
  }
  return c;
}

// Both operands are plain numbers stored in l and r, not child nodes.
parse_node *opcode_2(int op, int a, int b) {
  parse_node *n = new_node(NODE_OPCODE_2);
  n->v.number = op;
  n->l.number = a;
  n->r.number = b;
  return n;
}

// Folds common tests on locals into one opcode. With i in slot 2, i < 10 becomes
// F_LOOP_COND_NUMBER with operands 2 and 10. The local must be on the left of F_LT; other shapes
// come back unchanged.
parse_node *optimize_loop_test(parse_node *test) {
  if (!test) return test;
  if (test->kind == NODE_BINARY_OP && test->v.number == F_LT && is_local_read(test->l.expr)) {
    parse_node *r = test->r.expr;
    if (is_local_read(r)) return opcode_2(F_LOOP_COND_LOCAL, test->l.expr->l.number, r->l.number);
    if (r->kind == NODE_NUMBER) return opcode_2(F_LOOP_COND_NUMBER, test->l.expr->l.number, r->v.number);
  }
  // A post-decrement of a local used as the test becomes F_WHILE_DEC with just the slot number.
  if (test->kind == NODE_UNARY_OP && test->v.number == F_POST_DEC && test->r.expr->kind == NODE_OPCODE_1 &&
      test->r.expr->v.number == F_LOCAL_LVALUE)
    return node_opcode_1(F_WHILE_DEC, test->r.expr->l.number, TYPE_NUMBER);
  return test;
}

// The kind is kept in type: 1 from while and for, 0 from do, 2 from foreach.
parse_node *loop_node(int kind, parse_node *body, parse_node *step, parse_node *test) {
  parse_node *n = new_node(NODE_LOOP);
  n->type = static_cast<uint8_t>(kind);
  n->v.expr = body;
  n->l.expr = step;
  n->r.expr = test;
  return n;
}

// Labels of the switches being parsed, innermost last.
struct switch_labels {
  // Kept in source order. The list holds pointers only; the nodes belong to the tree blocks.
  xvec<parse_node *> labels;
};
xvec<switch_labels> open_switches;

}  // namespace

parse_node *ga_sequence(parse_node *first, parse_node *second) { return node_two(first, second); }

parse_node *ga_expression_statement(parse_node *expr) { return insert_pop_value(expr); }

parse_node *ga_if(parse_node *cond, parse_node *then_part, parse_node *else_part) {
  cond = reduce_ne_zero(cond ? cond : node_number(0));
  // With both branches empty the condition is still evaluated for its side effects and its value
  // dropped.
  if (!then_part && !else_part) return insert_pop_value(cond);
  // With only an else part, the condition is negated and that part moves up, so the node built
  // below has a non-null then part.
  if (!then_part) {
    cond = ga_unary(L_NOT, cond);
    then_part = else_part;
    else_part = nullptr;
  }
  parse_node *n = new_node(NODE_IF);
  n->v.expr = cond;
  n->l.expr = then_part;
  n->r.expr = else_part;
  return n;
}

parse_node *ga_while(parse_node *test, parse_node *body) {
  return loop_node(1, body, nullptr, optimize_loop_test(test ? test : node_number(0)));
}

parse_node *ga_do(parse_node *body, parse_node *test) {
  return loop_node(0, body, nullptr, optimize_loop_test(test ? test : node_number(0)));
}

parse_node *ga_for(parse_node *init, parse_node *test, parse_node *step, parse_node *body) {
  // init is sequenced before the loop and so runs once; the values of init and step are not
  // wanted.
  init = insert_pop_value(init);
  step = insert_pop_value(step);
  // The pattern is matched on the step as insert_pop_value returned it. An F_INC on local slot 3
  // becomes F_LOOP_INCR with operand 3.
  if (step && step->kind == NODE_UNARY_OP && step->v.number == F_INC && step->r.expr->kind == NODE_OPCODE_1 &&
      step->r.expr->v.number == F_LOCAL_LVALUE)
    step = node_opcode_1(F_LOOP_INCR, step->r.expr->l.number, 0);
  // A missing test counts as 1 here, so the loop runs until something jumps out; while and do use
  // 0 instead.
  parse_node *loop = loop_node(1, body, step, optimize_loop_test(test ? test : node_number(1)));
  return node_two(init, loop);
}

// A local hides a global of the same name. An unknown name is reported and slot 0 is returned as a
// placeholder, so parsing can go on with a usable node.
parse_node *ga_foreach_var(ident_hash_elem *ihe, const char *undefined_name) {
  if (ihe && ihe->dn.local_num >= 0 && static_cast<uint32_t>(ihe->dn.local_num) < cs.local_types.n)
    return node_opcode_1(F_LOCAL_LVALUE, ihe->dn.local_num, cs.local_types[ihe->dn.local_num] & TYPE_MASK);
  if (ihe && ihe->dn.global_num >= 0)
    return node_global(F_GLOBAL_LVALUE, ihe->dn.global_num, cs.variables[ihe->dn.global_num].type & TYPE_MASK);
  std::string m = std::string("'") + (ihe ? ihe->name : undefined_name) + "' is not a local or a global variable.";
  yyerror(m.c_str());
  return node_opcode_1(F_LOCAL_LVALUE, 0, TYPE_ANY);
}

parse_node *ga_foreach_local(int slot) {
  return node_opcode_1(F_LOCAL_LVALUE, slot, cs.local_types[slot] & TYPE_MASK);
}

// vars points through r.expr to the first link of a chain; each link has its lvalue in v.expr and
// the next link in r.expr. With a single variable, fe->r.expr stays null.
parse_node *ga_foreach(parse_node *vars, parse_node *expr, parse_node *body) {
  parse_node *fe = new_node(NODE_FOREACH);
  fe->v.expr = expr ? expr : node_number(0);
  parse_node *first = vars ? vars->r.expr : nullptr;
  fe->l.expr = first ? first->v.expr : node_opcode_1(F_LOCAL_LVALUE, 0, TYPE_ANY);
  fe->r.expr = first && first->r.expr ? first->r.expr->v.expr : nullptr;
  parse_node *loop = loop_node(2, body, nullptr, node_opcode(F_NEXT_FOREACH, 0));
  return node_two(fe, loop);
}

parse_node *ga_return(parse_node *value) {
  // The type test comes before a literal 0 is dropped, because it needs the value's node. A zero
  // cs.exact_types turns it off.
  if (value && cs.exact_types && !compatible_types(value->type, cs.exact_types)) {
    std::string m = std::string("Type of returned value doesn't match function return type ") + two_types(value->type, cs.exact_types);
    yyerror(m.c_str());
  }
  // Returning literal 0 and returning nothing thus give the same node.
  if (is_zero(value)) value = nullptr;
  parse_node *n = new_node(NODE_RETURN);
  n->r.expr = value;
  return n;
}

parse_node *ga_jump(int kind, bool exit_foreach) {
  parse_node *n = new_node(NODE_CONTROL_JUMP);
  n->v.number = kind;
  // F_EXIT_FOREACH has to come before the jump, as code placed after it would not be reached.
  if (exit_foreach) return node_two(node_opcode(F_EXIT_FOREACH, 0), n);
  return n;
}

parse_node *ga_local_init(int slot, parse_node *value, bool in_for_header) {
  value = value ? value : node_number(0);
  int type = cs.local_types[slot] & TYPE_MASK;
  if (cs.exact_types && !compatible_types(value->type, type)) {
    std::string m = std::string("Type mismatch ") + two_types(type, value->type) + " when initializing";
    if (in_for_header) {
      m += ".";
    } else {
      m += " ";
      m += cs.local_names[slot];
    }
    yyerror(m.c_str());
  }
  // Promotion comes after the mismatch test, which must see the type as written.
  value = do_promotions(value, type);
  // In a for header the result is an assignment expression carrying the value's type; elsewhere it
  // is a store of type 0.
  if (in_for_header) return node_binary(F_ASSIGN, value, node_opcode_1(F_LOCAL_LVALUE, slot, type), value->type);
  return node_unary_1(F_VOID_ASSIGN_LOCAL, slot, value, 0);
}

// ---- switches ----
//
// A label node: r.number its key (the lower bound of a range, the string
// id of a string label, 0 for the integer 0), l.expr the next label in
// sorted order, v.number its code address once generated.  A range label
// has type 1 and is followed in the sorted chain by an upper-bound node
// (type 2, r.number the upper bound, v.expr the range's label).  The
// switch node's v.expr is a header: l.expr the first sorted label, r.expr
// the default label or null, v.number the number of table entries.

void ga_switch_start() { open_switches.push(switch_labels{}); }

namespace {

void add_label(parse_node *n) {
  // With no switch open the label is not collected, though the caller still gets its node.
  if (open_switches.n) open_switches.back().labels.push(n);
}

}  // namespace

parse_node *ga_case_number(int32_t lo, int32_t hi, bool range) {
  parse_node *n = new_node(NODE_CASE_NUMBER);
  n->r.number = lo;
  n->type = range ? 1 : 0;
  // Only the lower node is collected. For 5..9 it has key 5 and type 1, and the node for 9 hangs
  // from its l.expr.
  if (range) {
    parse_node *upper = new_node(NODE_CASE_NUMBER);
    upper->type = 2;
    upper->r.number = hi;
    upper->v.expr = n;
    n->l.expr = upper;  // kept until the labels are sorted
  }
  add_label(n);
  return n;
}

parse_node *ga_case_string(const char *text) {
  parse_node *n = new_node(NODE_CASE_STRING);
  // At this point the number is an index into cs.strings; ga_switch_end replaces it with the
  // string's id.
  n->r.number = store_prog_string(text);
  add_label(n);
  return n;
}

parse_node *ga_case_default() {
  parse_node *n = new_node(NODE_DEFAULT);
  add_label(n);
  return n;
}

parse_node *ga_switch_end(parse_node *expr, parse_node *body, int context_flags) {
  switch_labels sw{};
  if (open_switches.n) {
    sw = open_switches.back();
    // Only the count drops: sw now holds the label array and releases it below.
    open_switches.n--;
  }
  bool strings = context_flags & 0x04;
  bool ranges = context_flags & 0x20;
  parse_node *deflt = nullptr;
  struct keyed {
    int64_t key;
    parse_node *label;
  };
  xvec<keyed> keys;
  for (uint32_t i = 0; i < sw.labels.n; i++) {
    parse_node *l = sw.labels[i];
    if (l->kind == NODE_DEFAULT) {
      deflt = l;
      continue;
    }
    int64_t key;
    if (l->kind == NODE_CASE_STRING) {
      // Labels are ordered by id, not by text. Acquiring adds a use of the id, which is recorded
      // in cs.switch_ids.
      uint32_t id = string_id_acquire(cs.strings[l->r.number]);
      cs.switch_ids.push(id);
      key = id;
      l->r.number = static_cast<int32_t>(id);
    } else if (strings) {
      // String ids start at 1, so an integer label in a string switch sorts ahead of them.
      key = 0;
    } else {
      key = l->r.number;
    }
    keys.push({key, l});
  }
  sw.labels.release();
  std::stable_sort(keys.data, keys.data + keys.n, [](const keyed &a, const keyed &b) { return a.key < b.key; });
  // This must run before the chaining below, which clears the l.expr link that leads to a range's
  // upper bound. After 1..5, a label 5 overlaps because 5 <= 5.
  if (ranges) {
    for (uint32_t i = 1; i < keys.n; i++) {
      parse_node *prev = keys[i - 1].label;
      int32_t prev_hi = prev->type == 1 ? prev->l.expr->r.number : prev->r.number;
      if (keys[i].label->r.number <= prev_hi) {
        std::string m = std::string("Overlapping cases: ") + describe_line(keys[i].label->line) + std::string(" and ") + describe_line(prev->line) + ".";
        yyerror(m.c_str());
        break;
      }
    }
  }
  // Chain the labels in order; an upper bound follows its range label.
  int entries = 0;
  parse_node *first = nullptr, *last = nullptr;
  // Keys 3, 4, 5 stay consecutive; 3, 5 or a repeated key do not. Keys are 64-bit, so adding 1 to
  // the largest 32-bit label does not overflow.
  bool consecutive = !strings && !ranges && keys.n > 0;
  for (uint32_t i = 0; i < keys.n; i++) {
    parse_node *l = keys[i].label;
    // The upper bound is fetched before l.expr is reused as the chain link.
    parse_node *upper = l->type == 1 ? l->l.expr : nullptr;
    if (consecutive && i > 0 && keys[i].key != keys[i - 1].key + 1) consecutive = false;
    l->l.expr = nullptr;
    if (last)
      last->l.expr = l;
    else
      first = l;
    last = l;
    entries++;
    // Labels 1..3 and 7 give the chain 1, 3, 7 and three entries.
    if (upper) {
      upper->l.expr = nullptr;
      last->l.expr = upper;
      last = upper;
      entries++;
    }
  }
  keys.release();
  parse_node *header = new_node_no_line(NODE_TWO_VALUES);
  header->l.expr = first;
  header->r.expr = deflt;
  header->v.number = entries;
  // Strings take precedence over ranges, and ranges over the two plain forms. A switch without
  // keyed labels becomes NODE_SWITCH_NUMBERS.
  int kind = strings ? NODE_SWITCH_STRINGS
                     : ranges ? NODE_SWITCH_RANGES : consecutive ? NODE_SWITCH_DIRECT : NODE_SWITCH_NUMBERS;
  parse_node *n = new_node(static_cast<uint16_t>(kind));
  n->v.expr = header;
  n->l.expr = expr ? expr : node_number(0);
  n->r.expr = body;
  return n;
}

// Drops switches that never reached ga_switch_end. Each inner list has its own storage, so the
// lists are released before the stack is cleared.
void forget_open_switches() {
  for (uint32_t i = 0; i < open_switches.n; i++) open_switches[i].labels.release();
  open_switches.clear();
}
