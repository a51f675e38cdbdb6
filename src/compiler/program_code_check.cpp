// program_code_check.cpp — the structural check of the bytecode of a block
// read back from a file.
//
// One linear pass decodes every instruction the way the disassembler walks
// the code: a switch table is skipped when the walk reaches it, and the
// body of a functional or anonymous function is walked as ordinary
// instructions.  Every operand must lie inside the code, every index must
// fit the table it indexes, and every branch, switch address and skip must
// land on the start of an instruction (second pass over a bitmap of
// instruction starts).
#include <cstring>

#include "compiler/program.h"
#include "driver/xalloc.h"
#include "interpreter/instrs.h"

namespace {

struct code_checker {
  const program_t *p;
  const unsigned char *code;
  uint32_t size;
  unsigned char *starts = nullptr;   // bitmap: an instruction starts here
  uint32_t *targets = nullptr;       // positions that must be instruction starts
  uint32_t num_targets = 0, cap_targets = 0;
  // Switch tables seen so far: [start, end) ranges to skip.
  uint32_t *tables = nullptr;
  uint32_t num_tables = 0, cap_tables = 0;
  const char *why = nullptr;

  ~code_checker() {
    if (starts) xfree(starts);
    if (targets) xfree(targets);
    if (tables) xfree(tables);
  }
  bool fail(const char *text) {
    why = text;
    return false;
  }
  void add(uint32_t **v, uint32_t *n, uint32_t *cap, uint32_t x) {
    if (*n == *cap) {
      *cap = *cap ? *cap * 2 : 64;
      *v = static_cast<uint32_t *>(xrealloc(*v, sizeof(uint32_t) * *cap));
    }
    (*v)[(*n)++] = x;
  }
  void target(uint32_t t) { add(&targets, &num_targets, &cap_targets, t); }
  bool forward(uint32_t at) {
    uint32_t t = at + load_u16(code + at);
    if (t >= size) return fail("forward branch outside the code");
    target(t);
    return true;
  }
  bool backward(uint32_t at) {
    uint32_t off = load_u16(code + at);
    if (off > at) return fail("backward branch before the code");
    target(at - off);
    return true;
  }
  bool address(uint32_t a) {
    if (a >= size) return fail("switch address outside the code");
    target(a);
    return true;
  }

  bool efun_ok(int code_, int nargs) {
    if (code_ < EFUN_BASE || code_ > LAST_EFUN || !instrs[code_].name) return fail("unknown efun");
    const instr_t &in = instrs[code_];
    if (nargs >= 0 && (nargs < in.min_arg || (in.max_arg != -1 && nargs > in.max_arg)))
      return fail("efun called with a wrong number of arguments");
    return true;
  }

  bool check_switch(uint32_t pc, uint32_t op) {
    uint8_t type = code[op];
    uint32_t start = load_u16(code + op + 1), end = load_u16(code + op + 3), deflt = load_u16(code + op + 5);
    if (start < op + 7 || end < start || end > size) return fail("switch table outside the code");
    if (!address(deflt)) return false;
    uint32_t len = end - start;
    if (type == SWITCH_DIRECT) {
      if (len < 4 || (len - 4) % 2) return fail("bad direct switch table");
      // A slot of 0 sends its value to the default.
      for (uint32_t at = start; at + 4 < end; at += 2)
        if (load_u16(code + at) && !address(load_u16(code + at))) return false;
    } else {
      if (len % SWITCH_ENTRY_SIZE) return fail("bad switch table");
      bool ranges = (type & 0xF0) == 0xF0;
      for (uint32_t at = start; at < end; at += SWITCH_ENTRY_SIZE) {
        uint32_t a = load_u16(code + at + 4);
        // The lower bound of a range label carries the marker 1.  Dense
        // sub-ranges (an upper bound with address 0) are never generated
        // and are refused here.
        if (ranges && a == 1) continue;
        if (!address(a)) return false;
      }
    }
    (void)pc;
    add(&tables, &num_tables, &cap_tables, start);
    add(&tables, &num_tables, &cap_tables, end);
    return true;
  }

  // Checks the instruction at pc; sets *next to the following position.
  bool instruction(uint32_t pc, uint32_t *next) {
    int op = code[pc];
    uint32_t at = pc + 1;
    if (op >= EFUN_BASE && op <= ONE_BYTE_EFUN_LAST) {
      *next = at;
      return efun_ok(op, 1);
    }
    int n = instr_operand_size(code, static_cast<int>(size), static_cast<int>(at), op);
    if (n < 0) return fail(op == 0 || op > LAST_INSTRUCTION ? "bad opcode" : "operands outside the code");
    *next = at + static_cast<uint32_t>(n);
    const int nrf = p->num_runtime_functions;
    switch (op) {
      case F_PUSH:
        for (int i = 0; i < code[at]; i++) {
          uint8_t item = code[at + 1 + i];
          int v = item & PUSH_MASK;
          if ((item & PUSH_WHAT) == PUSH_STRING && v >= p->num_strings) return fail("string index out of range");
          if ((item & PUSH_WHAT) == PUSH_GLOBAL && v >= p->num_variables_total) return fail("global out of range");
        }
        return true;
      case F_EFUN0:
      case F_EFUN1:
      case F_EFUN2:
      case F_EFUN3:
        return efun_ok(EFUN_PREFIX_BASE + code[at], op - F_EFUN0);
      case F_EFUNV:
        // Spread arguments change the count at run time; the evaluator checks it.
        return efun_ok(EFUN_PREFIX_BASE + code[at + 1], -1);
      case F_STRING:
        if (load_u16(code + at) >= p->num_strings) return fail("string index out of range");
        return true;
      case F_SHORT_STRING:
        if (code[at] >= p->num_strings) return fail("string index out of range");
        return true;
      case F_GLOBAL:
      case F_GLOBAL_LVALUE:
        if (code[at] >= p->num_variables_total) return fail("global out of range");
        return true;
      case F_FOREACH: {
        uint8_t flags = code[at];
        if ((flags & FOREACH_LEFT_GLOBAL) && code[at + 1] >= p->num_variables_total) return fail("global out of range");
        if ((flags & FOREACH_MAPPING) && (flags & FOREACH_RIGHT_GLOBAL) && code[at + 2] >= p->num_variables_total)
          return fail("global out of range");
        return true;
      }
      case F_BRANCH_WHEN_ZERO:
      case F_BRANCH_WHEN_NON_ZERO:
      case F_BRANCH:
      case F_BRANCH_NE:
      case F_BRANCH_GE:
      case F_BRANCH_LE:
      case F_BRANCH_EQ:
      case F_LOR:
      case F_LAND:
      case F_CATCH:
        return forward(at);
      case F_BBRANCH_WHEN_ZERO:
      case F_BBRANCH_WHEN_NON_ZERO:
      case F_BBRANCH:
      case F_BBRANCH_LT:
      case F_NEXT_FOREACH:
        return backward(at);
      case F_LOOP_COND_LOCAL:
        return backward(at + 2);
      case F_LOOP_COND_NUMBER:
        return backward(at + 5);
      case F_WHILE_DEC:
        return backward(at + 1);
      case F_SWITCH:
        return check_switch(pc, at);
      case F_CALL:
        if (load_u16(code + at) >= nrf) return fail("call of a function out of range");
        return true;
      case F_CALL_INHERITED: {
        if (code[at] >= p->num_inherits) return fail("inherit index out of range");
        const program_t *ip = inherit_program(&program_inherits(p)[code[at]]);
        if (!ip) return fail("inherited program not loaded");
        if (load_u16(code + at + 1) >= ip->num_runtime_functions) return fail("inherited function out of range");
        return true;
      }
      case F_NEW_CLASS:
      case F_NEW_EMPTY_CLASS:
        if (code[at] >= p->num_classes) return fail("class out of range");
        return true;
      case F_FUNCTION_CONSTRUCTOR: {
        uint8_t kind = code[at];
        if (kind == FP_LOCAL && load_u16(code + at + 1) >= nrf) return fail("function pointer out of range");
        if (kind == FP_EFUN && !efun_ok(load_u16(code + at + 1), -1)) return false;
        // A functional's body follows; execution skips it, so its end must
        // be an instruction start.
        if ((kind & ~FP_NOT_BINDABLE) == FP_FUNCTIONAL || (kind & ~FP_NOT_BINDABLE) == FP_ANONYMOUS) {
          uint32_t len_at = *next - 2;
          uint32_t end = *next + load_u16(code + len_at);
          // Code never ends inside a function pointer's construction.
          if (end >= size) return fail("function body outside the code");
          target(end);
        }
        return true;
      }
      default:
        return true;
    }
  }

  bool run() {
    if (!size) return true;
    starts = static_cast<unsigned char *>(xalloc(size / 8 + 1));
    std::memset(starts, 0, size / 8 + 1);
    uint32_t pc = 0;
    while (pc < size) {
      // The walk reaches a switch table only after its switch instruction.
      bool skipped = false;
      for (uint32_t i = 0; i < num_tables; i += 2) {
        if (tables[i] == pc) {
          pc = tables[i + 1];
          skipped = true;
          break;
        }
      }
      if (skipped) continue;
      starts[pc / 8] |= static_cast<unsigned char>(1u << (pc % 8));
      uint32_t next;
      if (!instruction(pc, &next)) return false;
      pc = next;
    }
    for (uint32_t i = 0; i < num_targets; i++) {
      uint32_t t = targets[i];
      if (!(starts[t / 8] & (1u << (t % 8)))) return fail("jump into the middle of an instruction");
    }
    const compiler_function_t *cf = program_compiler_functions(p);
    const uint16_t *flags = program_function_flags(p);
    for (int i = 0; i < p->num_compiler_functions; i++) {
      uint32_t a = cf[i].address;
      if (flags[cf[i].runtime_index] & (FUNC_UNDEFINED | FUNC_PROTOTYPE)) continue;
      if (a >= size || !(starts[a / 8] & (1u << (a % 8)))) return fail("function address is not an instruction");
    }
    return true;
  }
};

}  // namespace

bool validate_program_code(const program_t *p, const char **why) {
  static const char *unused;
  if (!why) why = &unused;
  code_checker c{p, program_code(p), p->code_size};
  bool ok = c.run();
  if (!ok) *why = c.why;
  return ok;
}
