// instrs.cpp — the run-time instruction table and the operand layouts.
#include "interpreter/instrs.h"

#include <cstdio>
#include <cstring>

#include "efuns/efun_table.h"

instr_t instrs[NUM_INSTRS];

namespace {

struct instr_line {
  int code;
  const char *name;
  bool listed;
  const char *operands;
  const char *routine;
};

constexpr instr_line instruction_list[] = {
#define INSTR(ident, code, name, listed, operands, tmpl) {code, name, listed != 0, operands, tmpl},
#include "interpreter/opcodes.def"
#undef INSTR
};

constexpr bool list_is_complete() {
  if (sizeof instruction_list / sizeof instruction_list[0] != LAST_INSTRUCTION) return false;
  for (int i = 0; i < LAST_INSTRUCTION; i++)
    if (instruction_list[i].code != i + 1) return false;
  return true;
}
static_assert(list_is_complete(), "opcodes.def must list 1..113 in order");

// "???();\n", spelled so that no trigraph warning fires.
const char *const NO_TEMPLATE = "?\?\?();\n";

}  // namespace

void init_num_args() {
  for (auto &e : instrs) e = instr_t{};
  for (int op = 1; op <= LAST_INSTRUCTION; op++) {
    instrs[op].ret_type = -1;
    instrs[op].routine = NO_TEMPLATE;
    instrs[op].arg_index = -1;
  }
  for (int i = 0; i < NUM_PREDEFS; i++) {
    efun_def &d = predefs[i];
    // An alias shares another efun's instruction and leaves its entry alone.
    if (efun_is_alias(i)) {
      d.token = static_cast<uint16_t>(d.token & ~EFUN_ALIAS_BIT);
      continue;
    }
    instr_t &in = instrs[d.token];
    in.max_arg = d.max_args;
    in.min_arg = d.min_args;
    in.type[0] = d.arg_type1;
    in.type[1] = d.arg_type2;
    in.type[2] = d.arg_type3;
    in.type[3] = d.arg_type4;
    in.Default = d.Default;
    in.ret_type = static_cast<int16_t>(d.ret_type);
    in.name = d.name;
    in.routine = nullptr;
    in.arg_index = d.arg_index;
  }
  for (const auto &s : instruction_list) {
    instrs[s.code].name = s.listed ? s.name : nullptr;
    instrs[s.code].routine = s.routine ? s.routine : NO_TEMPLATE;
  }
}

const char *get_f_name(int opcode) {
  if (opcode >= 0 && opcode < NUM_INSTRS && instrs[opcode].name) return instrs[opcode].name;
  static char buf[32];
  std::snprintf(buf, sizeof buf, "<OTHER %d>", opcode);
  return buf;
}

const char *instr_operand_layout(int opcode) {
  if (opcode < 1 || opcode > LAST_INSTRUCTION) return nullptr;
  return instruction_list[opcode - 1].operands;
}

int instr_operand_size(const unsigned char *code, int size, int pos, int opcode) {
  if (opcode >= EFUN_BASE && opcode <= ONE_BYTE_EFUN_LAST) return 0;
  const char *layout = instr_operand_layout(opcode);
  if (!layout || pos < 0 || pos > size) return -1;
  int at = pos;
  auto need = [&](int n) { return at + n <= size; };
  for (const char *l = layout; *l; l++) {
    switch (*l) {
      case 'b':
        if (!need(1)) return -1;
        at += 1;
        break;
      case 'w':
      case 'o':
      case 'O':
        if (!need(2)) return -1;
        at += 2;
        break;
      case 'i':
      case 'f':
        if (!need(4)) return -1;
        at += 4;
        break;
      case 'P': {
        if (!need(1)) return -1;
        int n = code[at];
        at += 1;
        if (!need(n)) return -1;
        at += n;
        break;
      }
      case 'F': {
        if (!need(2)) return -1;
        int flags = code[at];
        at += 2;
        if (flags & FOREACH_MAPPING) {
          if (!need(1)) return -1;
          at += 1;
        }
        break;
      }
      case 'K': {
        if (!need(1)) return -1;
        int kind = code[at];
        at += 1;
        int n;
        switch (kind) {
          case FP_LOCAL:
          case FP_EFUN:
          case FP_SIMUL:
            n = 2;
            break;
          case FP_FUNCTIONAL:
          case FP_FUNCTIONAL | FP_NOT_BINDABLE:
            n = 3;  // argument count, 16-bit body length
            break;
          case FP_ANONYMOUS:
          case FP_ANONYMOUS | FP_NOT_BINDABLE:
            n = 4;  // arguments, locals, 16-bit body length
            break;
          default:
            return -1;
        }
        if (!need(n)) return -1;
        at += n;
        break;
      }
      default:
        return -1;
    }
  }
  return at - pos;
}
