// generate.cpp — bytecode from parse trees.
//
// One pass, no intermediate lists: forward branches are patched in place,
// runs of small pushes merge into one push instruction, and every position
// that code branches to is taken after the merge in progress has ended, so
// branch targets are always instruction starts.  Function code goes to the
// code area; global initialisers (and inherited initialiser calls) to the
// initialiser area, appended to the code by the epilog (the code addresses
// written there are relocated then).
#include <cstring>

#include "compiler/compile_msg.h"
#include "compiler/compile_state.h"
#include "driver/debug.h"
#include "interpreter/instrs.h"

// Walks parse trees and appends bytecode to one of two areas, recording here how many bytes belong
// to each source line. i_initialize_parser resets the shared state before a compilation; generate
// and generate_function then pass each tree to gen, which calls itself and the helpers for the
// node kinds. The helpers share the current area, the state of the push merge and the lists of
// pending jumps, so whatever starts a nested body saves what it changes and restores it
// afterwards. At the end i_generate___INIT joins the initialiser area to the code, and
// i_generate_final_program closes the last line entry.
xvec<line_entry> line_entries;

namespace {

code_area *area = &cs.code;
bool in_init = false;
// 0 means no run is open, 1 a single small push in its ordinary form, and from 2 on the number of
// items in the F_PUSH at push_start.
int push_state = 0;
uint32_t push_start = 0;
uint8_t first_item = 0;
// The number of foreach loops around the current node within the same function body; a return has
// to leave each of them first.
int foreach_depth = 0;
// Added to parameter numbers inside a functional, where the bound arguments take the first slots.
int current_num_values = 0;
int line_being_generated = 0;
uint32_t last_line_pos = 0;
xvec<uint32_t> branch_lists[3];  // loop breaks, loop continues, switch breaks

void end_pushes() {
  // The count byte was written as 2 when the merge began, so longer runs need the final number. A
  // single push has no count byte to patch.
  if (push_state > 1) area->buf[push_start + 1] = static_cast<unsigned char>(push_state);
  push_state = 0;
}

inline uint32_t pos() { return area->len; }
// Use this and not pos for a place that code will jump to. With a run still open, the next small
// push could rewrite the bytes before the label or join their instruction, leaving the label
// inside it.
inline uint32_t target() {
  end_pushes();
  return pos();
}
inline void ins(int op) {
  end_pushes();
  area->byte(op);
}
inline void byte(int b) { area->byte(b); }
inline void u16(int v) { area->u16(v); }

// Absolute addresses in the initialiser area move when it is appended to the code, so the places
// holding them are remembered. Relative branch offsets do not need this.
void note_address(uint32_t at) {
  if (in_init) cs.init_relocs.push(at);
}

// Writes through area->byte and not ins, which would end the very run being built. The value must
// fit below the two kind bits, so callers pass only numbers under 64.
void push_item(uint8_t item) {
  if (push_state == 0) {
    push_start = pos();
    first_item = item;
    int v = item & PUSH_MASK;
    switch (item & PUSH_WHAT) {
      case PUSH_STRING:
        area->byte(F_SHORT_STRING);
        area->byte(v);
        break;
      case PUSH_NUMBER:
        if (v == 0) {
          area->byte(F_CONST0);
        } else if (v == 1) {
          area->byte(F_CONST1);
        } else {
          area->byte(F_BYTE);
          area->byte(v);
        }
        break;
      case PUSH_GLOBAL:
        area->byte(F_GLOBAL);
        area->byte(v);
        break;
      default:
        area->byte(F_LOCAL);
        area->byte(v);
        break;
    }
    push_state = 1;
  } else if (push_state == 1) {
    // The second push in a row takes back the first and writes both as one instruction: F_LOCAL 3
    // followed by the constant 5 becomes F_PUSH, 2 and two item bytes. The new form takes four
    // bytes where the old took at most two, so the area never ends up shorter than a position
    // note_line has taken.
    area->len = push_start;
    area->byte(F_PUSH);
    area->byte(2);
    area->byte(first_item);
    area->byte(item);
    push_state = 2;
  } else {
    area->byte(item);
    // The count must fit in one byte, so a run closes at 255 items and the next push opens a new
    // one.
    if (++push_state == 255) end_pushes();
  }
}

// Picks the shortest form: 0 to 63 can merge with neighbouring pushes, 64 to 255 and -255 to -1
// take one operand byte, and everything else takes four. -7 becomes F_NBYTE 7, since only the
// magnitude is stored.
void write_number(int32_t n) {
  if (n >= 0 && n < 64) {
    push_item(static_cast<uint8_t>(PUSH_NUMBER | n));
  } else if (n >= 64 && n <= 255) {
    ins(F_BYTE);
    byte(n);
  } else if (n >= -255 && n < 0) {
    ins(F_NBYTE);
    byte(-n);
  } else {
    ins(F_NUMBER);
    area->i32(n);
  }
}

uint32_t branch_forward(int op) {
  ins(op);
  // The result is the position of the operand, not of the opcode. resolve_here both patches it and
  // measures from it.
  uint32_t p = pos();
  u16(0);
  return p;
}

void resolve_here(uint32_t p) {
  uint32_t t = target();
  // With the operand at 10 and the next instruction at 25, the stored offset is 15.
  area->put_u16(p, static_cast<int>(t - p));
}

void branch_back(int op, uint32_t start) {
  ins(op);
  uint32_t p = pos();
  // The distance back is stored as a positive number, also counted from the operand: with the
  // operand at 31 and the loop start at 12 it is 19.
  u16(static_cast<int>(p - start));
}

void resolve_list(xvec<uint32_t> &list) {
  for (uint32_t i = 0; i < list.n; i++) resolve_here(list[i]);
  list.clear();
}

void note_line(const parse_node *n) {
  // Initialiser code is left out because these positions count in the code area. Nodes without a
  // line number stay with the line in progress.
  if (in_init || !n->line || n->line == line_being_generated) return;
  uint32_t bytes = pos() - last_line_pos;
  // The bytes written so far belong to the previous line, so the entry is added only when a new
  // line begins. Lines that produced no code leave no entry.
  if (bytes) line_entries.push({bytes, line_being_generated});
  last_line_pos = pos();
  line_being_generated = n->line;
}

void gen(parse_node *n);

void gen_list(parse_node *head) {
  if (!head) return;
  int total = head->v.number;
  int i = 0;
  bool spread = false;
  for (parse_node *l = head->r.expr; l; l = l->r.expr, i++) {
    gen(l->v.expr);
    if (l->type) spread = true;
  }
  if (!spread) return;
  i = 0;
  // Spread arguments are expanded once all arguments are on the stack, each addressed by its
  // distance from the top: the first of three has 2, the last 0. Working from first to last keeps
  // the distances right, since an expansion does not change what lies above it.
  for (parse_node *l = head->r.expr; l; l = l->r.expr, i++) {
    if (!l->type) continue;
    ins(F_EXPAND_VARARGS);
    byte(total - 1 - i);
  }
}

bool is_binary(const parse_node *n, int op) { return n->kind == NODE_BINARY_OP && n->v.number == op; }

// Code that branches forward when the condition is false (or true, with
// `opposite`, after a `!`); returns the pending branch.
uint32_t gen_cond_forward(parse_node *c, bool opposite) {
  // A negation costs no instruction, it only swaps the sense of the branch, and two of them cancel
  // out.
  if (c->kind == NODE_UNARY_OP && c->v.number == F_NOT) return gen_cond_forward(c->r.expr, !opposite);
  if (c->kind == NODE_BINARY_OP) {
    int op = c->v.number, br = 0;
    if (!opposite) {
      // The branch is taken when the condition fails, so each comparison maps to its inverse: a <
      // b uses F_BRANCH_GE. For <= and >= no inverse is listed, so they are computed as values and
      // tested below.
      br = op == F_EQ ? F_BRANCH_NE : op == F_NE ? F_BRANCH_EQ : op == F_LT ? F_BRANCH_GE : op == F_GT ? F_BRANCH_LE : 0;
    } else {
      // Here the branch is taken when the comparison holds, so it maps to itself; < and > take the
      // general path instead.
      br = op == F_EQ ? F_BRANCH_EQ : op == F_NE ? F_BRANCH_NE : op == F_LE ? F_BRANCH_LE : op == F_GE ? F_BRANCH_GE : 0;
    }
    if (br) {
      gen(c->l.expr);
      gen(c->r.expr);
      return branch_forward(br);
    }
  }
  gen(c);
  return branch_forward(opposite ? F_BRANCH_WHEN_NON_ZERO : F_BRANCH_WHEN_ZERO);
}

void gen_if(parse_node *n) {
  uint32_t p = gen_cond_forward(n->v.expr, false);
  gen(n->l.expr);
  if (n->r.expr) {
    uint32_t q = branch_forward(F_BRANCH);
    // Resolved only after the jump over the else part is written, so that a false condition lands
    // behind that jump and not on it.
    resolve_here(p);
    gen(n->r.expr);
    resolve_here(q);
  } else {
    resolve_here(p);
  }
}

void gen_logical(parse_node *n) {
  int op = n->v.number;
  if (n->kind == NODE_LAND_LOR) {
    gen(n->l.expr);
    uint32_t p = branch_forward(op);
    gen(n->r.expr);
    resolve_here(p);
    return;
  }
  // A chain a op b op c: every short cut lands after the last operand.
  xvec<parse_node *> rights;
  parse_node *cur = n;
  // The chain nests to the left, so the right operands are collected from last to first and then
  // generated in reverse. For a || b || c, rights holds c, b; the code is a, branch, b, branch, c,
  // and both branches end after c. The loop also keeps a long chain from deepening the recursion.
  while (cur->kind == NODE_BRANCH_LINK) {
    rights.push(cur->r.expr);
    cur = cur->l.expr;
  }
  rights.push(cur->r.expr);
  gen(cur->l.expr);
  xvec<uint32_t> pending;
  for (uint32_t i = rights.n; i-- > 0;) {
    pending.push(branch_forward(op));
    gen(rights[i]);
  }
  resolve_list(pending);
  pending.release();
  rights.release();
}

// Writes the test at the bottom of a loop together with the branch back to start. Tests that
// already are combined instructions get their offset appended directly, again counted from the
// offset's own position.
void gen_loop_test(parse_node *test, uint32_t start) {
  if (test->kind == NODE_OPCODE_2) {
    ins(test->v.number);
    byte(test->l.number);
    if (test->v.number == F_LOOP_COND_NUMBER)
      area->i32(test->r.number);
    else
      byte(test->r.number);
    uint32_t p = pos();
    u16(static_cast<int>(p - start));
    return;
  }
  if (test->kind == NODE_OPCODE && test->v.number == F_NEXT_FOREACH) {
    branch_back(F_NEXT_FOREACH, start);
    return;
  }
  if (test->kind == NODE_OPCODE_1 && test->v.number == F_WHILE_DEC) {
    ins(F_WHILE_DEC);
    byte(test->l.number);
    uint32_t p = pos();
    u16(static_cast<int>(p - start));
    return;
  }
  // A comparison with literal 0 adds nothing to a truth test, so x != 0 is tested as x. The forms
  // below look at the operand that is left.
  if (is_binary(test, F_NE)) {
    parse_node *l = test->l.expr, *r = test->r.expr;
    if (r->kind == NODE_NUMBER && r->v.number == 0) test = l;
    else if (l->kind == NODE_NUMBER && l->v.number == 0) test = r;
  }
  if (test->kind == NODE_UNARY_OP && test->v.number == F_NOT) {
    gen(test->r.expr);
    branch_back(F_BBRANCH_WHEN_ZERO, start);
  } else if (is_binary(test, F_LT)) {
    gen(test->l.expr);
    gen(test->r.expr);
    branch_back(F_BBRANCH_LT, start);
  } else if (test->kind == NODE_NUMBER) {
    // A constant true test needs only an unconditional branch. With constant 0 nothing is written
    // and control falls out of the loop.
    if (test->v.number) branch_back(F_BBRANCH, start);
  } else {
    gen(test);
    branch_back(F_BBRANCH_WHEN_NON_ZERO, start);
  }
}

void gen_loop(parse_node *n) {
  int kind = n->type;
  parse_node *test = n->r.expr;
  // The outer loop's pending jumps are set aside, so that break and continue in this body resolve
  // to this loop alone.
  xvec<uint32_t> saved_break = branch_lists[0], saved_continue = branch_lists[1];
  branch_lists[0] = xvec<uint32_t>{};
  branch_lists[1] = xvec<uint32_t>{};
  if (kind == 2) foreach_depth++;
  bool always = test->kind == NODE_NUMBER && test->v.number != 0;
  // Kind 0 runs its body before the first test and a constant true test cannot fail; every other
  // loop first jumps down to the test, which is written only once, at the bottom.
  bool first_branch = kind != 0 && !always;
  uint32_t p0 = first_branch ? branch_forward(F_BRANCH) : 0;
  uint32_t start = target();
  gen(n->v.expr);
  // continue lands before the step expression, so the step still runs. break is resolved after the
  // test and skips both.
  resolve_list(branch_lists[1]);
  gen(n->l.expr);
  if (first_branch) resolve_here(p0);
  gen_loop_test(test, start);
  resolve_list(branch_lists[0]);
  if (kind == 2) foreach_depth--;
  branch_lists[0].release();
  branch_lists[1].release();
  branch_lists[0] = saved_break;
  branch_lists[1] = saved_continue;
}

int floor_log2(int n) {
  // Rounds down, so 6 gives 2; 0 and 1 both give 0.
  int e = 0;
  while (n > 1) {
    n >>= 1;
    e++;
  }
  return e;
}

void gen_switch(parse_node *n) {
  parse_node *header = n->v.expr;
  gen(n->l.expr);
  // Records where the F_SWITCH opcode will stand. The flag marks offsets within the initialiser
  // area, which i_generate___INIT later turns into code addresses.
  if (n->kind == NODE_SWITCH_STRINGS) cs.string_switches.push(target() | (in_init ? STRING_SWITCH_IN_INIT : 0));
  ins(F_SWITCH);
  // The type and the three addresses depend on the body and the table, so their places are
  // reserved here and filled in further down.
  uint32_t tpos = pos();
  byte(0);
  uint32_t p1 = pos();
  u16(0);
  u16(0);
  u16(0);
  note_address(p1);
  note_address(p1 + 2);
  note_address(p1 + 4);
  xvec<uint32_t> saved = branch_lists[2];
  branch_lists[2] = xvec<uint32_t>{};
  gen(n->r.expr);
  // Must follow the body, because a label node learns its address only when it is generated.
  // Without a default label, unmatched values go to the branch that jumps over the table.
  uint32_t deflt = header->r.expr ? static_cast<uint32_t>(header->r.expr->v.number) : target();
  area->put_u16(p1 + 4, static_cast<int>(deflt));
  // Keeps a last case without a break from running into the table bytes.
  uint32_t over = branch_forward(F_BRANCH);
  uint32_t table = pos();
  area->put_u16(p1, static_cast<int>(table));
  int entries = header->v.number;
  uint8_t type;
  if (n->kind == NODE_SWITCH_DIRECT) {
    for (parse_node *l = header->l.expr; l; l = l->l.expr) {
      note_address(pos());
      u16(l->v.number);
    }
    // A direct table lists bare addresses and ends with the key of its first case, from which the
    // others are counted.
    area->i32(header->l.expr ? header->l.expr->r.number : 0);
    type = SWITCH_DIRECT;
  } else {
    for (parse_node *l = header->l.expr; l; l = l->l.expr) {
      area->i32(l->r.number);
      if (l->type == 1) {
        // This 1 is a marker and not an address, so it must not be relocated. The address of the
        // range is written with its upper bound, taken from the node v.expr points to.
        u16(1);  // the lower bound of a range
      } else {
        note_address(pos());
        u16(l->type == 2 ? l->v.expr->v.number : l->v.number);
      }
    }
    int e = floor_log2(entries);
    // The logarithm of the entry count goes into the high half for strings and the low half
    // otherwise: 6 entries give 2f or f2. The disassembler tells the two apart by the high half.
    type = n->kind == NODE_SWITCH_STRINGS ? static_cast<uint8_t>(e * 16 + 0x0F) : static_cast<uint8_t>(0xF0 + e);
  }
  area->buf[tpos] = type;
  resolve_list(branch_lists[2]);
  resolve_here(over);
  // The end of the table is also where execution continues; the breaks and the jump over the table
  // were resolved to the same place just before.
  area->put_u16(p1 + 2, static_cast<int>(pos()));
  branch_lists[2].release();
  branch_lists[2] = saved;
}

void gen_function_pointer(parse_node *n) {
  int kind = n->v.number & 0xff;
  int operand = n->v.number >> 8;
  parse_node *bound = n->r.expr;
  int count = list_count(bound);
  // The constructor finds one value for the bound arguments on the stack: an array of them, or 0
  // when there are none.
  if (count) {
    gen_list(bound);
    ins(F_AGGREGATE);
    u16(count);
  } else {
    ins(F_CONST0);
  }
  ins(F_FUNCTION_CONSTRUCTOR);
  byte(kind);
  if ((kind & ~FP_NOT_BINDABLE) == FP_FUNCTIONAL) {
    byte(operand);
    uint32_t len = pos();
    u16(0);
    int saved_values = current_num_values, saved_depth = foreach_depth;
    // With two bound arguments, parameter 0 of the functional is local slot 2. The foreach depth
    // starts at 0 because a return in this body leaves the functional, not the loops around it.
    current_num_values = count;
    foreach_depth = 0;
    gen(n->l.expr);
    ins(F_RETURN);
    end_pushes();
    current_num_values = saved_values;
    foreach_depth = saved_depth;
    // The length leaves out its own two bytes: with the field at 40 and the body ending before 52
    // it is 10.
    area->put_u16(len, static_cast<int>(pos() - len - 2));
  } else {
    u16(operand);
  }
}

void gen_anonymous(parse_node *n) {
  ins(F_FUNCTION_CONSTRUCTOR);
  byte((n->v.number & 0x10000) ? (FP_ANONYMOUS | FP_NOT_BINDABLE) : FP_ANONYMOUS);
  byte(n->v.number & 0xff);
  byte(n->l.number);
  uint32_t len = pos();
  u16(0);
  int saved_values = current_num_values, saved_depth = foreach_depth;
  current_num_values = 0;
  foreach_depth = 0;
  // The body may contain jumps of its own, so all three lists start empty and the enclosing loops
  // and switches get theirs back afterwards.
  xvec<uint32_t> saved[3];
  for (int i = 0; i < 3; i++) {
    saved[i] = branch_lists[i];
    branch_lists[i] = xvec<uint32_t>{};
  }
  gen(n->r.expr);
  // Closes a push left open at the end of the body; otherwise the next push of the surrounding
  // code could merge with it across the boundary.
  end_pushes();
  for (int i = 0; i < 3; i++) {
    branch_lists[i].release();
    branch_lists[i] = saved[i];
  }
  current_num_values = saved_values;
  foreach_depth = saved_depth;
  area->put_u16(len, static_cast<int>(pos() - len - 2));
}

void gen_efun(parse_node *n) {
  gen_list(n->r.expr);
  int op = n->v.number & 0x3ff;
  int argc = n->l.number;
  if (op <= ONE_BYTE_EFUN_LAST) {
    ins(op);
  } else if (argc > 3 || instrs[op].max_arg == -1) {
    ins(F_EFUNV);
    byte(argc);
    byte(op - EFUN_PREFIX_BASE);
  } else {
    ins(F_EFUN0 + argc);
    byte(op - EFUN_PREFIX_BASE);
  }
  if (n->v.number & 0x400) ins(F_CONST0);
}

// Trees as deep as a long chain of one operator (a + b + c + ...) are
// refused instead of overflowing the machine stack.
constexpr int MAX_GEN_DEPTH = 4000;
int gen_depth = 0;

// Decrements in the destructor so that every way out of gen restores the depth.
struct depth_guard {
  depth_guard() { gen_depth++; }
  ~depth_guard() { gen_depth--; }
};

void gen(parse_node *n) {
  // After the first compile error no further node produces code, and branches already reserved are
  // still patched by their owners.
  if (!n || num_parse_error) return;
  depth_guard guard;
  if (gen_depth > MAX_GEN_DEPTH) {
    yyerror("Expression too deeply nested.");
    return;
  }
  note_line(n);
  switch (n->kind) {
    case NODE_RETURN:
      // The loops are left before the result is computed, while their state is still on top of the
      // stack.
      for (int i = 0; i < foreach_depth; i++) ins(F_EXIT_FOREACH);
      if (n->r.expr) {
        gen(n->r.expr);
        ins(F_RETURN);
      } else {
        ins(F_RETURN_ZERO);
      }
      break;
    case NODE_TWO_VALUES:
      gen(n->l.expr);
      gen(n->r.expr);
      break;
    case NODE_OPCODE:
      ins(n->v.number);
      break;
    case NODE_OPCODE_1:
      if (n->v.number == F_LOCAL && n->l.number < 64) {
        push_item(static_cast<uint8_t>(PUSH_LOCAL | n->l.number));
      } else if (n->v.number == F_GLOBAL && n->l.number < 64) {
        push_item(static_cast<uint8_t>(PUSH_GLOBAL | n->l.number));
      } else {
        ins(n->v.number);
        byte(n->l.number);
      }
      break;
    case NODE_OPCODE_2:
      ins(n->v.number);
      byte(n->l.number);
      if (n->v.number == F_LOOP_COND_NUMBER)
        area->i32(n->r.number);
      else
        byte(n->r.number);
      break;
    case NODE_UNARY_OP:
      gen(n->r.expr);
      ins(n->v.number);
      break;
    case NODE_UNARY_OP_1:
      gen(n->r.expr);
      ins(n->v.number);
      byte(n->l.number);
      break;
    case NODE_BINARY_OP:
      gen(n->l.expr);
      gen(n->r.expr);
      ins(n->v.number);
      break;
    case NODE_BINARY_OP_1:
      gen(n->l.expr);
      gen(n->r.expr);
      ins(n->v.number);
      byte(n->type);
      break;
    case NODE_TERNARY_OP:
    case NODE_TERNARY_OP_1:
      gen(n->l.expr);
      gen(n->r.expr->l.expr);
      gen(n->r.expr->r.expr);
      ins(n->r.expr->v.number);
      if (n->kind == NODE_TERNARY_OP_1) byte(n->r.expr->type);
      break;
    case NODE_CONTROL_JUMP:
      // The node's number picks the list: 0 for a loop's break, 1 for continue, 2 for a switch's
      // break. The owner of that list fills in the target.
      branch_lists[n->v.number].push(branch_forward(F_BRANCH));
      break;
    case NODE_LOOP:
      gen_loop(n);
      break;
    case NODE_CALL_1:
      gen_list(n->r.expr);
      ins(n->v.number);
      u16(n->l.number);
      break;
    case NODE_CALL:
      gen_list(n->r.expr);
      ins(n->v.number);
      u16(n->l.number);
      byte(list_count(n->r.expr));
      break;
    case NODE_CALL_INHERITED:
      gen_list(n->r.expr);
      ins(F_CALL_INHERITED);
      // Both numbers share one field: 20005 hex means inherit 2, function 5.
      byte((n->l.number >> 16) & 0xff);
      u16(n->l.number & 0xffff);
      byte(list_count(n->r.expr));
      break;
    case NODE_LAND_LOR:
    case NODE_BRANCH_LINK:
      gen_logical(n);
      break;
    case NODE_FOREACH: {
      gen(n->v.expr);
      parse_node *a = n->l.expr, *b = n->r.expr;
      int flags = (a->v.number == F_GLOBAL_LVALUE ? FOREACH_LEFT_GLOBAL : 0) |
                  (b ? FOREACH_MAPPING | (b->v.number == F_GLOBAL_LVALUE ? FOREACH_RIGHT_GLOBAL : 0) : 0);
      ins(F_FOREACH);
      byte(flags);
      byte(a->l.number);
      if (b) byte(b->l.number);
      break;
    }
    case NODE_LVALUE_EFUN:
      gen(n->l.expr);
      // After the call, the results still on the stack are stored one by one through the lvalues
      // in the list. Its head node is skipped.
      for (parse_node *l = n->r.expr ? n->r.expr->r.expr : nullptr; l; l = l->r.expr) {
        gen(l->l.expr);
        ins(F_VOID_ASSIGN);
      }
      break;
    case NODE_SWITCH_RANGES:
    case NODE_SWITCH_STRINGS:
    case NODE_SWITCH_DIRECT:
    case NODE_SWITCH_NUMBERS:
      gen_switch(n);
      break;
    case NODE_CASE_NUMBER:
    case NODE_CASE_STRING:
    case NODE_DEFAULT:
      // The label writes no code. It leaves its address in the node, where gen_switch picks it up
      // when it builds the table.
      n->v.number = static_cast<int32_t>(target());
      break;
    case NODE_IF:
      gen_if(n);
      break;
    case NODE_PARAMETER: {
      int slot = n->v.number + current_num_values;
      if (slot < 64) {
        push_item(static_cast<uint8_t>(PUSH_LOCAL | slot));
      } else {
        ins(F_LOCAL);
        byte(slot);
      }
      break;
    }
    case NODE_PARAMETER_LVALUE:
      ins(F_LOCAL_LVALUE);
      byte(n->v.number + current_num_values);
      break;
    case NODE_EFUN:
      gen_efun(n);
      break;
    case NODE_ANON_FUNC:
      gen_anonymous(n);
      break;
    case NODE_REAL: {
      ins(F_REAL);
      uint32_t bits;
      memcpy(&bits, &n->v.real, 4);
      area->i32(static_cast<int32_t>(bits));
      break;
    }
    case NODE_NUMBER:
      write_number(n->v.number);
      break;
    case NODE_STRING: {
      int idx = n->v.number;
      if (idx < 64) {
        push_item(static_cast<uint8_t>(PUSH_STRING | idx));
      } else if (idx <= 255) {
        ins(F_SHORT_STRING);
        byte(idx);
      } else {
        ins(F_STRING);
        u16(idx);
      }
      break;
    }
    case NODE_FUNCTION_CONSTRUCTOR:
      gen_function_pointer(n);
      break;
    // A return inside a catch or time_expression body may sit in the middle
    // of an expression, with its values above the state of the enclosing
    // foreach loops, where exit_foreach would pop the wrong slots.  Its
    // return releases everything from the first local up anyway, so the body
    // is generated as if no foreach enclosed it.
    case NODE_CATCH: {
      int saved_depth = foreach_depth;
      foreach_depth = 0;
      uint32_t p = branch_forward(F_CATCH);
      gen(n->r.expr);
      ins(F_END_CATCH);
      resolve_here(p);
      foreach_depth = saved_depth;
      break;
    }
    case NODE_TIME_EXPRESSION: {
      int saved_depth = foreach_depth;
      foreach_depth = 0;
      ins(F_TIME_EXPRESSION);
      gen(n->r.expr);
      ins(F_END_TIME_EXPRESSION);
      foreach_depth = saved_depth;
      break;
    }
    default:
      fatal("Unknown node %i in i_generate_node.\n", n->kind);
  }
}

}  // namespace

void i_initialize_parser() {
  // The contents of the two areas in cs are not touched here, only the generator's own state.
  // first_item needs no reset, as it is read only after a push has set it.
  area = &cs.code;
  in_init = false;
  push_state = 0;
  push_start = 0;
  foreach_depth = 0;
  current_num_values = 0;
  line_being_generated = 0;
  last_line_pos = 0;
  for (auto &l : branch_lists) l.clear();
  line_entries.clear();
  gen_depth = 0;
}

uint32_t generate(parse_node *tree, bool init) {
  if (init) {
    // Has to come before the change of area, because an open run is patched in whichever area is
    // current.
    end_pushes();
    area = &cs.init;
    in_init = true;
  }
  // The offset counts within the chosen area, so for an initialiser it is not yet a code address.
  uint32_t start = target();
  if (!num_parse_error) gen(tree);
  end_pushes();
  if (init) {
    area = &cs.code;
    in_init = false;
  }
  release_tree_blocks();
  return start;
}

uint32_t generate_function(parse_node *body) {
  uint32_t address = target();
  if (!num_parse_error) gen(body);
  end_pushes();
  release_tree_blocks();
  return address;
}

void i_generate_inherited_init_call(int inherit, int function) {
  // Writes straight to the initialiser area whichever area is current. No run can be open there,
  // since generate closes it before switching back. The call passes no arguments and its result is
  // popped.
  code_area &a = cs.init;
  a.byte(F_CALL_INHERITED);
  a.byte(inherit);
  a.u16(function);
  a.byte(0);
  a.byte(F_POP);
}

uint32_t i_generate___INIT() {
  // Also closes any open run, which must happen before bytes are copied in behind it. The areas
  // and relocation lists are not cleared here, so this may run only once per program.
  uint32_t address = target();
  cs.code.reserve(cs.code.len + cs.init.len + 1);
  memcpy(cs.code.buf + cs.code.len, cs.init.buf, cs.init.len);
  cs.code.len += cs.init.len;
  for (uint32_t i = 0; i < cs.init_relocs.n; i++) {
    uint32_t at = address + cs.init_relocs[i];
    // Stored addresses counted from the start of the initialiser area. If it lands at 0200, a
    // table address of 0010 becomes 0210.
    cs.code.put_u16(at, load_u16(cs.code.buf + at) + static_cast<int>(address));
  }
  for (uint32_t i = 0; i < cs.string_switches.n; i++)
    if (cs.string_switches[i] & STRING_SWITCH_IN_INIT)
      cs.string_switches[i] = (cs.string_switches[i] & ~STRING_SWITCH_IN_INIT) + address;
  ins(F_RETURN_ZERO);
  return address;
}

void i_generate_final_program() {
  end_pushes();
  uint32_t bytes = pos() - last_line_pos;
  // note_line adds an entry only when the line changes, so the last span is still missing.
  // Initialiser code appended beforehand falls into it as well, and the entries then add up to the
  // full code length.
  if (bytes) line_entries.push({bytes, line_being_generated});
  last_line_pos = pos();
}
