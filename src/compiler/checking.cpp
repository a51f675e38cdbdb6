// checking.cpp — expressions: their compile types, the type checks made
// inside typed functions, constant folding, lvalues and discarded values.
//
// Folding uses the wrapping helpers of values/arith.h, so a folded result
// is the one the interpreter would compute.  Single-precision floats fold
// in float arithmetic for the same reason.
#include <string>

#include "compiler/compile_msg.h"
#include "compiler/compile_state.h"
#include "compiler/grammar_actions.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "driver/debug.h"
#include "efuns/efun_table.h"
#include "interpreter/instrs.h"
#include "values/arith.h"

// Builds the parse nodes for constants, variables, operators, assignments, lvalues, indexing and
// literals. The operator functions replace null operands by the constant 0, check types when
// cs.exact_types is set, fold or simplify where they can, and otherwise make a run-time node. A
// failed check is reported and building goes on, often with the type mixed so that one mistake
// does not cause a row of messages. Trees are rewritten in place: ga_lvalue turns a read into a
// write, and insert_pop_value turns an expression into one that leaves no value, so callers go on
// with the returned node. ga_variable also notes on current_function_context what a functional's
// body uses.
[[noreturn]] void fatal_unknown_int_op();

namespace {

using namespace marl_arith;

inline bool exact() { return cs.exact_types != 0; }
inline bool is_const(const parse_node *n) {
  return n->kind == NODE_NUMBER || n->kind == NODE_REAL || n->kind == NODE_STRING;
}
inline bool is_num_const(const parse_node *n) { return n->kind == NODE_NUMBER || n->kind == NODE_REAL; }
inline float as_float(const parse_node *n) {
  return n->kind == NODE_REAL ? n->v.real : static_cast<float>(n->v.number);
}
// True for the integer 0 only. The constant 0.0 does not count, because adding it to an int still
// has to give a float.
inline bool is_zero(const parse_node *n) { return n->kind == NODE_NUMBER && n->v.number == 0; }
inline bool is_array(int t) { return (t & TYPE_MOD_ARRAY) != 0; }
// Lets the functions below read kind and type without testing for null.
inline parse_node *or_zero(parse_node *n) { return n ? n : node_number(0); }

bool is_comparison(const parse_node *n) {
  if (n->kind != NODE_BINARY_OP) return false;
  int op = n->v.number;
  return op == F_EQ || op == F_NE || op == F_LT || op == F_LE || op == F_GT || op == F_GE;
}

// Serves only the warning in binary_int_op. F_NOT is included, which also covers x == 0, since
// equality() rewrites that to !x.
bool is_boolean(const parse_node *n) {
  return is_comparison(n) || (n->kind == NODE_UNARY_OP && n->v.number == F_NOT) || n->kind == NODE_LAND_LOR ||
         n->kind == NODE_BRANCH_LINK;
}

void error_two(const char *prefix, int a, int b, const char *suffix) {
  std::string m = prefix + two_types(a, b) + suffix;
  yyerror(m.c_str());
}

void bad_side(const char *side, const char *op, int type) {
  std::string m = std::string("Bad ") + side + " argument to '" + op + std::string("' : \"") + type_name(type) + "\"";
  yyerror(m.c_str());
}

// Builds a one-argument efun call directly, without the argument checks of validate_efun_call; the
// promotions below use it. l.number is the argument count.
parse_node *efun_node(int code, parse_node *arg, int type) {
  parse_node *n = new_node(NODE_EFUN);
  n->v.number = code;
  n->l.number = 1;
  n->r.expr = list_append(nullptr, arg, false);
  n->type = static_cast<uint8_t>(type);
  return n;
}

// | ^ << >> % and the integer form of &.
parse_node *binary_int_op(parse_node *l, parse_node *r, int opcode, const char *name) {
  if (exact()) {
    if (!type_is(l->type, TYPE_NUMBER)) bad_side("left", name, l->type);
    if (!type_is(r->type, TYPE_NUMBER)) bad_side("right", name, r->type);
  }
  if ((opcode == F_OR || opcode == F_AND) && is_boolean(l) && is_boolean(r))
    yywarn("bitwise operation on boolean values.");
  if (l->kind == NODE_NUMBER && r->kind == NODE_NUMBER) {
    int32_t a = l->v.number, b = r->v.number, v;
    switch (opcode) {
      case F_OR: v = a | b; break;
      case F_XOR: v = a ^ b; break;
      case F_AND: v = a & b; break;
      case F_LSH: v = shl(a, b); break;
      case F_RSH: v = shr(a, b); break;
      case F_MOD:
        // Must come before imod, which cannot divide by zero. The left constant is returned so
        // that the caller still has a node.
        if (b == 0) {
          yyerror("Modulo by zero constant");
          return l;
        }
        v = imod(a, b);
        break;
      default:
        // Does not return, so v is set whenever the code below the switch is reached.
        fatal_unknown_int_op();
    }
    return node_number(v);
  }
  // Moves a constant to the right: 5 | x becomes x | 5. Only operators that give the same result
  // either way may be swapped, so << , >> and % keep their order.
  if (l->kind == NODE_NUMBER && (opcode == F_OR || opcode == F_XOR || opcode == F_AND)) {
    parse_node *t = l;
    l = r;
    r = t;
  }
  return node_binary(opcode, l, r, TYPE_NUMBER);
}

// Both operands must be numeric constants. Two ints stay an int; one float makes the whole fold a
// float, so 2 * 1.5 gives 3.0.
parse_node *fold_numbers(int opcode, parse_node *l, parse_node *r) {
  if (l->kind == NODE_NUMBER && r->kind == NODE_NUMBER) {
    int32_t a = l->v.number, b = r->v.number;
    switch (opcode) {
      case F_ADD: return node_number(add(a, b));
      case F_SUBTRACT: return node_number(sub(a, b));
      case F_MULTIPLY: return node_number(mul(a, b));
      case F_DIVIDE:
        if (b == 0) {
          yyerror("Divide by zero in constant");
          return l;
        }
        return node_number(idiv(a, b));
    }
  }
  float a = as_float(l), b = as_float(r);
  switch (opcode) {
    case F_ADD: return node_real(a + b);
    case F_SUBTRACT: return node_real(a - b);
    case F_MULTIPLY: return node_real(a * b);
    default:
      // Covers an int 0 divisor beside a float as well, since both sides were converted above.
      if (b == 0.0f) {
        yyerror("Divide by zero in constant");
        return l;
      }
      return node_real(a / b);
  }
}

int add_type(int L, int R) {
  if (L == R) return L;
  // Mixed on one side takes the type of the other, except that a function is refused because
  // nothing can be added to it.
  if (L == TYPE_ANY) {
    if (R == TYPE_FUNCTION) {
      yyerror("Bad right argument to '+' (function)");
      return TYPE_ANY;
    }
    return R;
  }
  if (R == TYPE_ANY) {
    if (L == TYPE_FUNCTION) {
      yyerror("Bad left argument to '+' (function)");
      return TYPE_ANY;
    }
    return L;
  }
  if ((L == TYPE_NUMBER && R == TYPE_REAL) || (L == TYPE_REAL && R == TYPE_NUMBER)) return TYPE_REAL;
  if ((L == TYPE_STRING && (R == TYPE_NUMBER || R == TYPE_REAL)) ||
      (R == TYPE_STRING && (L == TYPE_NUMBER || L == TYPE_REAL)))
    return TYPE_STRING;
  // Two arrays with different element types give an array of mixed; equal array types were already
  // returned at the top.
  if (is_array(L) && is_array(R)) return TYPE_ANY | TYPE_MOD_ARRAY;
  error_two("Invalid argument types to '+' ", L, R, "");
  return TYPE_ANY;
}

parse_node *addition(parse_node *l, parse_node *r) {
  // The types are checked before any folding, so constants that do not fit together are reported
  // too.
  int type = exact() ? add_type(l->type, r->type) : TYPE_ANY;
  if (is_num_const(l) && is_num_const(r)) return fold_numbers(F_ADD, l, r);
  if (l->kind == NODE_STRING && r->kind == NODE_STRING) {
    // The joined text is built before either string is freed, since the texts are read from the
    // table entries being given up. Node l is then reused for the result.
    std::string joined = std::string(prog_string_text(l->v.number)) + prog_string_text(r->v.number);
    free_prog_string(l->v.number);
    free_prog_string(r->v.number);
    l->v.number = store_prog_string(joined.c_str());
    return l;
  }
  // Adding 0 may be dropped only when the other side is known to be a number. With a string it
  // appends text, and a mixed value may turn out to be a string.
  if (is_zero(l) && (r->type == TYPE_NUMBER || r->type == TYPE_REAL)) return r;
  if (is_zero(r) && (l->type == TYPE_NUMBER || l->type == TYPE_REAL)) return l;
  // The same care applies to moving a constant right: 1 + s and s + 1 differ when s is a string,
  // so string and mixed operands keep their order.
  if (is_num_const(l) && !is_const(r) && r->type != TYPE_STRING && r->type != TYPE_ANY) {
    parse_node *t = l;
    l = r;
    r = t;
  }
  return node_binary(F_ADD, l, r, type);
}

// Result type of - * / under checking: `allowed` tells the types an
// operand may have.
int arith_type(int L, int R, bool (*allowed)(int), const char *bad1, const char *bad2, bool with_type,
               const char *invalid) {
  // Subtraction adds the offending type to its message; multiplication and division give the bare
  // text.
  auto bad = [&](const char *msg, int t) {
    if (with_type)
      type_error(msg, t);
    else
      yyerror(msg);
  };
  if (L == R) {
    if (allowed(L)) return L;
    bad(bad1, L);
    return TYPE_ANY;
  }
  if (L == TYPE_ANY) {
    if (allowed(R)) return R;
    bad(bad2, R);
    return TYPE_ANY;
  }
  if (R == TYPE_ANY) {
    if (allowed(L)) return L;
    bad(bad1, L);
    return TYPE_ANY;
  }
  if ((L == TYPE_NUMBER && R == TYPE_REAL) || (L == TYPE_REAL && R == TYPE_NUMBER)) return TYPE_REAL;
  // The operator text doubles as a test: only '-' accepts two arrays of different element types.
  if (invalid[0] == '-' && is_array(L) && is_array(R)) return TYPE_ANY | TYPE_MOD_ARRAY;
  error_two((std::string("Invalid types to '") + invalid + "' ").c_str(), L, R, "");
  return TYPE_ANY;
}

bool sub_allowed(int t) { return t == TYPE_ANY || t == TYPE_NUMBER || t == TYPE_REAL || is_array(t); }
// Mappings are allowed here, as two mappings may be multiplied; arrays are not.
bool mul_allowed(int t) { return t == TYPE_ANY || t == TYPE_NUMBER || t == TYPE_REAL || t == TYPE_MAPPING; }
bool div_allowed(int t) { return t == TYPE_ANY || t == TYPE_NUMBER || t == TYPE_REAL; }

parse_node *subtraction(parse_node *l, parse_node *r) {
  int type = exact() ? arith_type(l->type, r->type, sub_allowed, "Bad argument number 1 to '-'",
                                  "Bad argument number 2 to '-'", true, "-")
                     : TYPE_ANY;
  if (is_num_const(l) && is_num_const(r)) return fold_numbers(F_SUBTRACT, l, r);
  // 0 - x becomes a negation of x. A constant x never gets here, because it was folded above.
  if (is_zero(l)) return node_unary(F_NEGATE, r, r->type);
  return node_binary(F_SUBTRACT, l, r, type);
}

parse_node *multiplication(parse_node *l, parse_node *r) {
  int type = exact() ? arith_type(l->type, r->type, mul_allowed, "Bad argument number 1 to '*'",
                                  "Bad argument number 2 to '*'", false, "*")
                     : TYPE_ANY;
  if (is_num_const(l) && is_num_const(r)) return fold_numbers(F_MULTIPLY, l, r);
  // Swaps a constant to the right for any non-constant partner; unlike '+', no string can make the
  // order matter.
  if (is_num_const(l) && !is_const(r)) {
    parse_node *t = l;
    l = r;
    r = t;
  }
  return node_binary(F_MULTIPLY, l, r, type);
}

parse_node *division(parse_node *l, parse_node *r) {
  int type = exact() ? arith_type(l->type, r->type, div_allowed, "Bad argument 1 to '/'", "Bad argument 2 to '/'",
                                  false, "/")
                     : TYPE_ANY;
  // Division keeps its operand order, and a zero divisor is caught here only when both sides are
  // constants. With a variable dividend the operation goes to run time.
  if (is_num_const(l) && is_num_const(r)) return fold_numbers(F_DIVIDE, l, r);
  return node_binary(F_DIVIDE, l, r, type);
}

bool orderable(int t) { return type_compatible_with(t, TYPE_NUMBER) || type_compatible_with(t, TYPE_STRING); }

parse_node *ordering(int opcode, const char *name, parse_node *l, parse_node *r) {
  if (exact()) {
    bool ok = true;
    if (!orderable(l->type)) {
      bad_side("left", name, l->type);
      ok = false;
    }
    if (!orderable(r->type)) {
      bad_side("right", name, r->type);
      ok = false;
    }
    // The third message is given only when each side could be ordered alone but not against the
    // other; after a message about one side it would add nothing.
    if (ok && !compatible_types2(l->type, r->type))
      error_two((std::string("Arguments to ") + name + " do not have compatible types : ").c_str(), l->type, r->type,
                "");
  }
  return node_binary(opcode, l, r, TYPE_NUMBER);
}

parse_node *equality(int opcode, parse_node *l, parse_node *r) {
  if (exact() && !compatible_types2(l->type, r->type)) {
    error_two(opcode == F_EQ ? "== always false because of incompatible types "
                             : "!= always true because of incompatible types ",
              l->type, r->type, ".");
  }
  if (opcode == F_EQ) {
    // x == 0 becomes !x, which gives the same 1 or 0 with one operand less. x != 0 has no such
    // short form, as x itself need not be 1.
    if (is_zero(r)) return node_unary(F_NOT, l, TYPE_NUMBER);
    if (is_zero(l)) return node_unary(F_NOT, r, TYPE_NUMBER);
  }
  return node_binary(opcode, l, r, TYPE_NUMBER);
}

parse_node *intersection_or_and(parse_node *l, parse_node *r) {
  int L = l->type, R = r->type;
  // One side known to be an array is enough to choose the array form of &. Anything else is
  // treated as an integer operation.
  if (is_array(L) || is_array(R)) {
    if (exact() && !(L == R || L == TYPE_ANY || R == TYPE_ANY || (is_array(L) && is_array(R))))
      error_two("Incompatible types for & ", L, R, ".");
    return node_binary(F_AND, l, r, L == R ? L : (TYPE_ANY | TYPE_MOD_ARRAY));
  }
  return binary_int_op(l, r, F_AND, "&");
}

int assign_opcode(int lop) {
  switch (lop) {
    case LOP_ADD_EQ: return F_ADD_EQ;
    case LOP_SUB_EQ: return F_SUB_EQ;
    case LOP_MULT_EQ: return F_MULT_EQ;
    case LOP_DIV_EQ: return F_DIV_EQ;
    case LOP_MOD_EQ: return F_MOD_EQ;
    case LOP_AND_EQ: return F_AND_EQ;
    case LOP_OR_EQ: return F_OR_EQ;
    case LOP_XOR_EQ: return F_XOR_EQ;
    case LOP_LSH_EQ: return F_LSH_EQ;
    case LOP_RSH_EQ: return F_RSH_EQ;
    default: return F_ASSIGN;
  }
}

bool is_assignment(int op) {
  // Relies on the opcodes from F_ADD_EQ to F_MOD_EQ being numbered without a gap and holding
  // nothing but assignments. A new assignment opcode outside that span must be added here.
  return op == F_ASSIGN || (op >= F_ADD_EQ && op <= F_MOD_EQ) || op == F_VOID_ASSIGN || op == F_VOID_ADD_EQ;
}

bool is_range_lvalue_op(int op) {
  return op == F_NN_RANGE_LVALUE || op == F_RN_RANGE_LVALUE || op == F_RR_RANGE_LVALUE || op == F_NR_RANGE_LVALUE;
}

int range_lvalue_op(int op) {
  switch (op) {
    case F_NN_RANGE: return F_NN_RANGE_LVALUE;
    case F_RN_RANGE: return F_RN_RANGE_LVALUE;
    case F_RR_RANGE: return F_RR_RANGE_LVALUE;
    case F_NR_RANGE: return F_NR_RANGE_LVALUE;
  }
  // 0 means "not a range", and ga_lvalue tests the result for truth.
  return 0;
}

}  // namespace

void fatal_unknown_int_op() { fatal("Unknown opcode in binary_int_op()\n"); }

// ---- constants and names ----

parse_node *ga_number(int32_t value) { return node_number(value); }
parse_node *ga_real(float value) { return node_real(value); }

parse_node *ga_string(const char *text) {
  parse_node *n = new_node(NODE_STRING);
  // The node holds an index into the program's string table, not the text. Whoever drops the node
  // by folding must free that entry, as addition() does.
  n->v.number = store_prog_string(text);
  n->type = TYPE_STRING;
  return n;
}

parse_node *ga_undefined_variable(const char *name) {
  yyerror((std::string("Undefined variable '") + std::string(name) + "'").c_str());
  // Entering the name as a mixed local means later uses find it and do not repeat the message.
  // Once 50 names are in use the expression becomes the constant 0 instead.
  if (cs.local_types.n < 50) {
    int slot = add_local_name(name, TYPE_ANY);
    return node_opcode_1(F_LOCAL, slot, TYPE_ANY);
  }
  return node_number(0);
}

parse_node *ga_variable(ident_hash_elem *ihe) {
  // A local hides a global of the same name. A number at or past local_types.n names no local of
  // the present scope, so the search goes on to the globals.
  if (ihe->dn.local_num >= 0 && static_cast<uint32_t>(ihe->dn.local_num) < cs.local_types.n) {
    // ga_functional refuses a body in which this count is not 0.
    if (current_function_context) current_function_context->num_locals++;
    int slot = ihe->dn.local_num;
    return node_opcode_1(F_LOCAL, slot, cs.local_types[slot] & TYPE_MASK);
  }
  if (ihe->dn.global_num >= 0) {
    int g = ihe->dn.global_num;
    const var_rec &v = cs.variables[g];
    if (v.type & DECL_HIDDEN) yyerror((std::string("Illegal to use private variable '") + std::string(ihe->name) + "'").c_str());
    // Reading a global ties the body to this object, so the function pointer made from it cannot
    // be rebound.
    if (current_function_context) current_function_context->bindable |= FP_CTX_USES_OBJECT;
    return node_global(F_GLOBAL, g, v.type & TYPE_MASK);
  }
  return ga_undefined_variable(ihe->name);
}

parse_node *ga_parameter(int n) {
  parse_node *p = new_node(NODE_PARAMETER);
  p->v.number = n;
  p->type = TYPE_ANY;
  return p;
}

// ---- operators ----

parse_node *ga_binary(int op, int opvalue, parse_node *l, parse_node *r) {
  l = or_zero(l);
  r = or_zero(r);
  switch (op) {
    case '|': return binary_int_op(l, r, F_OR, "|");
    case '^': return binary_int_op(l, r, F_XOR, "^");
    case '%': return binary_int_op(l, r, F_MOD, "%");
    case L_LSH: return binary_int_op(l, r, F_LSH, "<<");
    case L_RSH: return binary_int_op(l, r, F_RSH, ">>");
    case '&': return intersection_or_and(l, r);
    case L_EQ: return equality(F_EQ, l, r);
    case L_NE: return equality(F_NE, l, r);
    case '<': return ordering(F_LT, "<", l, r);
    // One token stands for <=, >= and >, and opvalue tells them apart; > is whatever remains.
    case L_ORDER:
      if (opvalue == LOP_LE) return ordering(F_LE, "<=", l, r);
      if (opvalue == LOP_GE) return ordering(F_GE, ">=", l, r);
      return ordering(F_GT, ">", l, r);
    case '+': return addition(l, r);
    case '-': return subtraction(l, r);
    case '*': return multiplication(l, r);
    case '/': return division(l, r);
  }
  return node_binary(F_ADD, l, r, TYPE_ANY);
}

parse_node *ga_logical(int op, parse_node *l, parse_node *r) {
  l = or_zero(l);
  r = or_zero(r);
  int opcode = op == L_LOR ? F_LOR : F_LAND;
  // a && b && c arrives as (a && b) && c, so the outer node becomes a NODE_BRANCH_LINK on top of
  // the inner one. In a && b || c the opcodes differ, and a fresh NODE_LAND_LOR starts.
  bool chain = (l->kind == NODE_LAND_LOR || l->kind == NODE_BRANCH_LINK) && l->v.number == opcode;
  parse_node *n = new_node(chain ? NODE_BRANCH_LINK : NODE_LAND_LOR);
  n->v.number = opcode;
  n->l.expr = l;
  n->r.expr = r;
  // The result is one of the two operands, not a 0 or 1, so a type is known only when both agree.
  n->type = l->type == r->type ? l->type : TYPE_ANY;
  return n;
}

parse_node *ga_unary(int op, parse_node *x) {
  x = or_zero(x);
  if (op == L_NOT) {
    if (x->kind == NODE_NUMBER) return node_number(!x->v.number);
    return node_unary(F_NOT, x, TYPE_NUMBER);
  }
  if (op == '~') {
    if (exact() && !type_is(x->type, TYPE_NUMBER)) yyerror("Bad argument to ~");
    if (x->kind == NODE_NUMBER) return node_number(~x->v.number);
    return node_unary(F_COMPL, x, TYPE_NUMBER);
  }
  // Only negation is left from here on. After a type error the node is still built, but typed
  // mixed.
  int type = x->type;
  if (exact() && !type_compatible_with(x->type, TYPE_NUMBER)) {
    yyerror("Bad argument to unary '-'");
    type = TYPE_ANY;
  }
  // neg wraps, so negating the smallest int is defined and matches what happens at run time.
  if (x->kind == NODE_NUMBER) return node_number(neg(x->v.number));
  if (x->kind == NODE_REAL) return node_real(-x->v.real);
  return node_unary(F_NEGATE, x, type);
}

parse_node *ga_conditional(parse_node *c, parse_node *a, parse_node *b) {
  c = or_zero(c);
  a = or_zero(a);
  b = or_zero(b);
  // A mismatch is only a warning, because the result can simply be typed mixed.
  if (exact() && !compatible_types2(a->type, b->type)) {
    std::string m = std::string("Types in ?: do not match ") + two_types(a->type, b->type) + ".";
    yywarn(m.c_str());
  }
  int type = a->type == b->type ? a->type : TYPE_ANY;
  // !c ? a : b becomes c ? b : a, which saves the negation. The type computed above is the same
  // for either order.
  if (c->kind == NODE_UNARY_OP && c->v.number == F_NOT) {
    c = c->r.expr;
    parse_node *t = a;
    a = b;
    b = t;
  }
  parse_node *n = new_node(NODE_IF);
  n->v.expr = c;
  n->l.expr = a;
  n->r.expr = b;
  n->type = static_cast<uint8_t>(type);
  return n;
}

parse_node *ga_assign(parse_node *lv, int lop, parse_node *value) {
  lv = or_zero(lv);
  value = or_zero(value);
  int opcode = assign_opcode(lop);
  int lt = lv->type, vt = value->type;
  if (exact() && !compatible_types(vt, lt)) {
    // s += 5 is legal for a string s although an int cannot be assigned to a string: the number is
    // appended as text.
    bool string_add = (lt == TYPE_STRING) && opcode == F_ADD_EQ && type_compatible_with(vt, TYPE_NUMBER);
    if (!string_add) error_two("Bad assignment ", lt, vt, ".");
  }
  // Done with or without type checking: assigning 1 to a float variable stores 1.0. A string
  // target leaves the value alone.
  value = do_promotions(value, lt);
  // The value is the left operand and the target the right one. insert_pop_value and ga_lvalue
  // both look for the target in r.expr.
  return node_binary(opcode, value, lv, value->type);
}

parse_node *ga_incdec(bool increment, bool prefix, parse_node *lv) {
  lv = or_zero(lv);
  int type = lv->type;
  if (exact() && type != TYPE_ANY && type != TYPE_NUMBER && type != TYPE_REAL) {
    yyerror(increment ? (prefix ? "Bad argument 1 to ++x" : "Bad argument 1 to x++")
                      : (prefix ? "Bad argument 1 to --x" : "Bad argument 1 to x--"));
    type = TYPE_ANY;
  }
  // The choice between prefix and postfix matters only while the value is used; insert_pop_value
  // reduces both to F_INC or F_DEC.
  int op = increment ? (prefix ? F_PRE_INC : F_POST_INC) : (prefix ? F_PRE_DEC : F_POST_DEC);
  return node_unary(op, lv, type);
}

parse_node *ga_cast(int type, parse_node *expr) {
  expr = or_zero(expr);
  type &= TYPE_MASK;
  int xt = expr->type;
  // A typed function may cast from mixed or unknown, to the same type, or to void. An int cannot
  // be cast to a float this way.
  if (exact() && xt != type && xt != TYPE_UNKNOWN && xt != TYPE_ANY && type != TYPE_VOID) {
    std::string m = std::string("Cannot cast ") + type_name(xt) + std::string("to ") + type_name(type);
    yyerror(m.c_str());
  }
  // Only the compile-time type changes: no node is added, and the value is not converted at run
  // time.
  expr->type = static_cast<uint8_t>(type);
  return expr;
}

parse_node *ga_comma(parse_node *l, parse_node *r) {
  r = or_zero(r);
  // Only the side effects of the left side are kept. In (1, x) nothing remains of it, and the
  // result is just x.
  parse_node *first = l ? insert_pop_value(l) : nullptr;
  if (!first) return r;
  parse_node *n = new_node_no_line(NODE_TWO_VALUES);
  n->l.expr = first;
  n->r.expr = r;
  n->type = r->type;
  return n;
}

// ---- lvalues ----

parse_node *ga_lvalue(parse_node *expr) {
  expr = or_zero(expr);
  // The walk goes from the outermost access inwards. For a[1][2] both F_INDEX nodes become
  // F_INDEX_LVALUE, and then the variable a becomes F_LOCAL_LVALUE or F_GLOBAL_LVALUE, which ends
  // the walk. The root is returned, not the node reached.
  parse_node *n = expr;
  // Remembers the access just passed. A range may only be the outermost one, so a[1..2][0] is
  // refused as a target.
  enum { NONE, INDEX, RANGE } above = NONE;
  for (int guard = 0; guard < 100000; guard++) {
    switch (n->kind) {
      case NODE_OPCODE_1:
        if (n->v.number == F_LOCAL) {
          n->v.number = F_LOCAL_LVALUE;
          return expr;
        }
        if (n->v.number == F_GLOBAL) {
          n->v.number = F_GLOBAL_LVALUE;
          return expr;
        }
        break;
      case NODE_UNARY_OP_1:
        // The walk ends at a member; the class expression below it stays an ordinary read.
        if (n->v.number == F_MEMBER) {
          n->v.number = F_MEMBER_LVALUE;
          return expr;
        }
        break;
      case NODE_PARAMETER:
        n->kind = NODE_PARAMETER_LVALUE;
        return expr;
      case NODE_BINARY_OP: {
        int op = n->v.number;
        if (op == F_INDEX || op == F_RINDEX) {
          n->v.number = op == F_INDEX ? F_INDEX_LVALUE : F_RINDEX_LVALUE;
          above = INDEX;
          // ga_index puts the index on the left and the indexed value on the right, so r.expr
          // leads on towards the variable.
          n = n->r.expr;
          continue;
        }
        if (op == F_NE_RANGE || op == F_RE_RANGE) {
          if (above != NONE) {
            yyerror(above == RANGE ? "Can't do range lvalue of range lvalue." : "Can't do indexed lvalue of range lvalue.");
            return expr;
          }
          // a[x..] is a[x..<1]: a ternary with the end counted from the back.
          parse_node *value = n->r.expr;
          parse_node *second = new_node_no_line(NODE_TWO_VALUES);
          second->v.number = op == F_NE_RANGE ? F_NR_RANGE_LVALUE : F_RR_RANGE_LVALUE;
          second->l.expr = node_number(1);
          second->r.expr = value;
          // The node takes the layout ga_range gives a range with two bounds: the lower bound
          // stays in l.expr, and the second node holds opcode, end and value.
          n->kind = NODE_TERNARY_OP;
          n->r.expr = second;
          above = RANGE;
          n = value;
          continue;
        }
        if (is_assignment(op)) {
          // The value of an assignment can be indexed into, as in (x = y)[0], but cannot be the
          // target itself. Its own target is an lvalue already, so the walk stops here.
          if (above != INDEX) {
            yyerror("Illegal lvalue, a possible lvalue is (x <assign> y)[a]");
          } else {
            parse_node *target = n->r.expr;
            if (target->kind == NODE_TERNARY_OP && target->r.expr && is_range_lvalue_op(target->r.expr->v.number))
              yyerror("Illegal to have (x[a..b] <assign> y) to be the beginning of an lvalue");
          }
          return expr;
        }
        break;
      }
      case NODE_TERNARY_OP: {
        parse_node *second = n->r.expr;
        int lop = second ? range_lvalue_op(second->v.number) : 0;
        if (lop) {
          if (above != NONE) {
            yyerror(above == RANGE ? "Can't do range lvalue of range lvalue." : "Can't do indexed lvalue of range lvalue.");
            return expr;
          }
          second->v.number = lop;
          above = RANGE;
          n = second->r.expr;
          continue;
        }
        break;
      }
    }
    // Every break in the switch above leads here: the node reached names nothing that can be
    // assigned to.
    yyerror("Illegal lvalue");
    return expr;
  }
  return expr;
}

// ---- indexing ----

parse_node *ga_index(parse_node *v, parse_node *i, bool from_end) {
  v = or_zero(v);
  i = or_zero(i);
  // Picks an element of an array literal at compile time: ({ a, b, c })[1] becomes b.
  if (v->kind == NODE_CALL_1 && v->v.number == F_AGGREGATE && i->kind == NODE_NUMBER) {
    int count = v->l.number;
    int k = i->v.number;
    // From the end, 1 is the last element: with 3 elements, <1 gives k = 2 and <3 gives k = 0. The
    // valid range is therefore 1 to count, against 0 to count - 1 from the front.
    if (from_end) k = count - k;
    if ((from_end && (i->v.number < 1 || i->v.number > count)) || (!from_end && (k < 0 || k >= count))) {
      yyerror("Illegal index to array constant.");
      return node_number(0);
    }
    parse_node *link = v->r.expr ? v->r.expr->r.expr : nullptr;
    for (int j = 0; link && j < k; j++) link = link->r.expr;
    if (link) return link->v.expr;
  }
  int type = TYPE_ANY;
  if (exact()) {
    int t = v->type;
    if (t == TYPE_ANY || t == TYPE_MAPPING) {
      // Counting from the end needs an order, which a mapping does not have.
      if (from_end && t == TYPE_MAPPING) yyerror("Illegal index for mapping.");
      type = TYPE_ANY;
    } else {
      if (t == TYPE_STRING || t == TYPE_BUFFER) {
        type = TYPE_NUMBER;
      } else if (is_array(t)) {
        // Removing the array bit leaves the element type, so indexing an array of int gives an
        // int.
        type = t & ~TYPE_MOD_ARRAY;
      } else {
        type_error("Value indexed has a bad type ", t);
        type = TYPE_ANY;
      }
      // Strings, buffers and arrays need an int index; a mapping accepts a key of any type and is
      // not tested.
      if ((t == TYPE_STRING || t == TYPE_BUFFER || is_array(t)) && !type_is(i->type, TYPE_NUMBER))
        yyerror("Bad type of index");
    }
  }
  return node_binary(from_end ? F_RINDEX : F_INDEX, i, v, type);
}

parse_node *ga_range(parse_node *v, parse_node *lo, bool lo_from_end, parse_node *hi, bool hi_from_end) {
  v = or_zero(v);
  lo = or_zero(lo);
  int type = TYPE_ANY;
  if (exact()) {
    int t = v->type;
    if (t == TYPE_STRING || t == TYPE_ANY || t == TYPE_BUFFER || is_array(t)) {
      // A range has the type of what it is cut from, unlike a single index.
      type = t;
    } else {
      yyerror((std::string("Bad type of argument used for range: ") + type_name(t)).c_str());
    }
    if (!type_is(lo->type, TYPE_NUMBER)) yyerror("Bad type of left index to range operator");
    if (hi && !type_is(hi->type, TYPE_NUMBER)) yyerror("Bad type of right index to range operator");
  }
  // Without an upper bound there are only two operands, so a binary node is enough; ga_lvalue
  // widens it to the ternary form when it is assigned to.
  if (!hi) return node_binary(lo_from_end ? F_RE_RANGE : F_NE_RANGE, lo, v, type);
  // The first letter stands for the lower bound and the second for the upper one, N counted from
  // the front and R from the back: a[1..<2] gives F_NR_RANGE.
  int op = lo_from_end ? (hi_from_end ? F_RR_RANGE : F_RN_RANGE) : (hi_from_end ? F_NR_RANGE : F_NN_RANGE);
  parse_node *second = new_node_no_line(NODE_TWO_VALUES);
  // The opcode sits in this inner node, not in the ternary node itself, and ga_lvalue looks for it
  // here.
  second->v.number = op;
  second->l.expr = hi;
  second->r.expr = v;
  parse_node *n = new_node(NODE_TERNARY_OP);
  n->l.expr = lo;
  n->r.expr = second;
  n->type = static_cast<uint8_t>(type);
  return n;
}

parse_node *ga_member(parse_node *v, const char *member) {
  v = or_zero(v);
  int t = v->type;
  // After an error the member read stays, typed mixed, so that an
  // assignment to it gives no further message.
  if (!(t & TYPE_MOD_CLASS) || (t & TYPE_MOD_ARRAY)) {
    yyerror("Left argument of -> is not a class");
    return node_unary_1(F_MEMBER, 0, v, TYPE_ANY);
  }
  // The reverse of ga_new_class, which builds the type as TYPE_MOD_CLASS | c.
  int c = t & CLASS_NUM_MASK;
  if (static_cast<uint32_t>(c) >= cs.classes.n) return node_unary_1(F_MEMBER, 0, v, TYPE_ANY);
  int mtype;
  int idx = lookup_class_member(c, member, &mtype);
  if (idx < 0) return node_unary_1(F_MEMBER, 0, v, TYPE_ANY);
  return node_unary_1(F_MEMBER, idx, v, mtype & TYPE_MASK);
}

// ---- literals ----

parse_node *ga_list_add(parse_node *list, parse_node *element, bool spread) {
  return list_append(list, or_zero(element), spread);
}

parse_node *ga_array(parse_node *list) {
  parse_node *n = new_node(NODE_CALL_1);
  n->v.number = F_AGGREGATE;
  // The sizeof fold in validate_efun_call and the constant index in ga_index both read this count.
  n->l.number = list_count(list);
  n->r.expr = list;
  n->type = TYPE_ANY | TYPE_MOD_ARRAY;
  return n;
}

parse_node *ga_mapping(parse_node *list) {
  parse_node *n = new_node(NODE_CALL_1);
  n->v.number = F_AGGREGATE_ASSOC;
  n->l.number = list_count(list);
  n->r.expr = list;
  n->type = TYPE_MAPPING;
  return n;
}

parse_node *ga_sscanf(parse_node *str, parse_node *fmt, parse_node *lvalues) {
  parse_node *e = new_node(NODE_BINARY_OP_1);
  e->v.number = F_SSCANF;
  e->l.expr = or_zero(str);
  e->r.expr = or_zero(fmt);
  // The type byte of this inner node carries the number of lvalues, not a type; the real result
  // type is on the outer node.
  e->type = static_cast<uint8_t>(lvalues ? lvalues->v.number : 0);
  parse_node *n = new_node(NODE_LVALUE_EFUN);
  n->l.expr = e;
  n->r.expr = lvalues;
  n->type = TYPE_NUMBER;
  return n;
}

parse_node *ga_parse_command(parse_node *a, parse_node *b, parse_node *c, parse_node *lvalues) {
  parse_node *second = new_node_no_line(NODE_TWO_VALUES);
  second->v.number = F_PARSE_COMMAND;
  second->l.expr = or_zero(b);
  second->r.expr = or_zero(c);
  // As in ga_sscanf, the type byte holds the number of lvalues.
  second->type = static_cast<uint8_t>(lvalues ? lvalues->v.number : 0);
  parse_node *e = new_node(NODE_TERNARY_OP_1);
  e->l.expr = or_zero(a);
  e->r.expr = second;
  parse_node *n = new_node(NODE_LVALUE_EFUN);
  n->l.expr = e;
  n->r.expr = lvalues;
  n->type = TYPE_NUMBER;
  return n;
}

parse_node *ga_catch(parse_node *body) {
  parse_node *n = new_node(NODE_CATCH);
  n->r.expr = body;
  n->type = TYPE_ANY;
  return n;
}

parse_node *ga_time_expression(parse_node *body) {
  parse_node *n = new_node(NODE_TIME_EXPRESSION);
  n->r.expr = body;
  n->type = TYPE_ANY;
  return n;
}

// ---- conversions ----

parse_node *promote_to_float(parse_node *node) {
  // A constant is converted now; anything else gets a call of the conversion efun, run each time
  // the expression is evaluated.
  if (node->kind == NODE_NUMBER) return node_real(static_cast<float>(node->v.number));
  return efun_node(EF_to_float, node, TYPE_REAL);
}

parse_node *promote_to_int(parse_node *node) {
  if (node->kind == NODE_REAL) return node_number(float_to_int(node->v.real));
  return efun_node(EF_to_int, node, TYPE_NUMBER);
}

parse_node *do_promotions(parse_node *node, int type) {
  type &= TYPE_MASK;
  // The kind is tested as well as the type, because ga_cast can retype a constant: a 1 cast to
  // mixed still becomes 1.0 here.
  if (type == TYPE_REAL && (node->type == TYPE_NUMBER || node->kind == NODE_NUMBER)) return promote_to_float(node);
  if (type == TYPE_NUMBER && node->type == TYPE_REAL) return promote_to_int(node);
  return node;
}

// ---- discarded values ----

namespace {

int pop_depth = 0;
// Lowers the count again on every return path of insert_pop_value, so pop_depth is the number of
// calls now nested.
struct pop_depth_guard {
  pop_depth_guard() { pop_depth++; }
  ~pop_depth_guard() { pop_depth--; }
};

}  // namespace

// Returns a tree that has the side effects of expr but leaves no value, or null when nothing needs
// to run. The input may be rewritten or dropped, so callers must use the result in its place.
parse_node *insert_pop_value(parse_node *expr) {
  if (!expr) return nullptr;
  // Deep trees keep their value and pop it (the walk stays bounded).
  pop_depth_guard guard;
  if (pop_depth > 1000) return node_unary(F_POP, expr, 0);
  switch (expr->kind) {
    case NODE_NUMBER:
    case NODE_REAL:
    case NODE_STRING:
    case NODE_PARAMETER:
    case NODE_FUNCTION_CONSTRUCTOR:
    case NODE_ANON_FUNC:
      return nullptr;
    case NODE_OPCODE_1:
      // Reading a variable has no effect, so a lone x; produces no code. Other opcodes of this
      // kind get the F_POP at the end.
      if (expr->v.number == F_LOCAL || expr->v.number == F_GLOBAL) return nullptr;
      break;
    case NODE_UNARY_OP:
      switch (expr->v.number) {
        case F_PRE_INC:
        case F_POST_INC:
          // As a statement x++ needs neither the old nor the new value, so both forms become the
          // one that leaves none.
          expr->v.number = F_INC;
          return expr;
        case F_PRE_DEC:
        case F_POST_DEC:
          expr->v.number = F_DEC;
          return expr;
        case F_NOT:
        case F_COMPL:
        case F_NEGATE:
          // The operator itself does nothing that lasts, so only the effects of its operand are
          // kept.
          return insert_pop_value(expr->r.expr);
        case F_INC:
        case F_DEC:
        case F_POP:
          return expr;
      }
      break;
    case NODE_UNARY_OP_1:
      if (expr->v.number == F_MEMBER) return insert_pop_value(expr->r.expr);
      if (expr->v.number == F_VOID_ASSIGN_LOCAL) return expr;
      break;
    case NODE_BINARY_OP:
      switch (expr->v.number) {
        case F_ADD_EQ:
          // Of the compound assignments only += has a form without a value; the others fall
          // through to the F_POP at the end.
          expr->v.number = F_VOID_ADD_EQ;
          return expr;
        case F_ASSIGN: {
          parse_node *lv = expr->r.expr;
          // Assigning to a plain local needs no lvalue at run time: the slot number goes into the
          // opcode, and the value is its only operand.
          if (lv->kind == NODE_OPCODE_1 && lv->v.number == F_LOCAL_LVALUE)
            return node_unary_1(F_VOID_ASSIGN_LOCAL, lv->l.number, expr->l.expr, 0);
          expr->v.number = F_VOID_ASSIGN;
          return expr;
        }
        case F_VOID_ASSIGN:
        case F_VOID_ADD_EQ:
          return expr;
        case F_EQ:
        case F_NE:
        case F_LT:
        case F_LE:
        case F_GT:
        case F_GE:
          // The comparison is dropped, but calls inside its operands still run, as for the
          // arithmetic operators below.
          yywarn("Value of conditional expression is unused");
          [[fallthrough]];
        case F_ADD:
        case F_SUBTRACT:
        case F_MULTIPLY:
        case F_DIVIDE:
        case F_MOD:
        case F_AND:
        case F_OR:
        case F_XOR:
        case F_LSH:
        case F_RSH:
        case F_INDEX:
        case F_RINDEX:
        case F_NE_RANGE:
        case F_RE_RANGE:
          // f() + g() becomes both calls, each with its value popped, without the addition.
          return node_two(insert_pop_value(expr->l.expr), insert_pop_value(expr->r.expr));
      }
      break;
    case NODE_CALL_1:
      // The array or mapping is never built; its elements are discarded one by one, in order, so
      // the calls among them still run.
      if (expr->v.number == F_AGGREGATE || expr->v.number == F_AGGREGATE_ASSOC) {
        parse_node *out = nullptr;
        for (parse_node *l = expr->r.expr ? expr->r.expr->r.expr : nullptr; l; l = l->r.expr)
          out = node_two(out, insert_pop_value(l->v.expr));
        return out;
      }
      break;
    case NODE_IF:
      expr->l.expr = insert_pop_value(expr->l.expr);
      expr->r.expr = insert_pop_value(expr->r.expr);
      // With both branches empty only the effects of the condition remain. If just one is empty
      // the node stays, with a null branch.
      if (!expr->l.expr && !expr->r.expr) return insert_pop_value(expr->v.expr);
      return expr;
    case NODE_TWO_VALUES:
      // The left part already leaves no value, so only the right one has to lose its own. If
      // nothing is left of it, the left part stands alone.
      expr->r.expr = insert_pop_value(expr->r.expr);
      if (!expr->r.expr) return expr->l.expr;
      return expr;
    case NODE_EFUN:
      // An efun without a value must not be followed by F_POP, which would remove something else
      // from the stack. Clearing the mark means such a node may pass through here only once; a
      // second time it would get the F_POP.
      if (expr->v.number & 0x400) {
        expr->v.number &= ~0x400;
        return expr;
      }
      break;
  }
  // Everything not handled above, such as a call of a program function, runs as it is and has its
  // value popped.
  return node_unary(F_POP, expr, 0);
}
