// disassembler.cpp — program dumps and bytecode listings.
#include "compiler/disassembler.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/compiler.h"
#include "compiler/program.h"
#include "compiler/string_ids.h"
#include "driver/xalloc.h"
#include "interpreter/instrs.h"
#include "values/outbuf.h"

namespace {

// Turns compiled bytecode and a program's tables back into text appended to an output buffer.
// disassemble sets up a lister over the code block and, for a listing from offset 0, a table of
// functions sorted by address; the lister then steps through the code one instruction at a time.
// Nothing in the bytecode marks where an instruction starts, so each case has to move pc over
// exactly the operand bytes the generator wrote, or everything after it is misread. Switches
// recurse, because the code of their cases lies between the instruction and its table.
// dump_program_text prints the remaining tables and adds the two listings when its flags ask for
// them.
struct listed_function {
  uint32_t address;
  const char *name;
};

// At most `max` characters of s, a newline written as \n.
std::string shown(const char *s, size_t max) {
  std::string r;
  if (!s) return r;
  // The limit counts characters read, not written: with max 2, "a\nb" gives three characters, the
  // a and the two-character escape. A null s has already given an empty string.
  for (size_t i = 0; s[i] && i < max; i++) {
    if (s[i] == '\n')
      r += "\\n";
    else
      r += s[i];
  }
  return r;
}

// State of one listing. The nested runs that switch_table starts share it, so next_func carries on
// through a switch body and only ever moves forward.
struct lister {
  outbuffer_t *out;
  const program_t *p;
  const unsigned char *code;
  uint32_t size;
  listed_function *funcs = nullptr;
  int nfuncs = 0;
  int next_func = 0;

  bool have(uint32_t pc, uint32_t n) const { return pc + n <= size; }
  // An operand that does not fit before the end of the code reads as 0, so a truncated last
  // instruction is still listed. i32 and u8 follow the same rule.
  uint32_t u16(uint32_t pc) const { return have(pc, 2) ? load_u16(code + pc) : 0; }
  int32_t i32(uint32_t pc) const { return have(pc, 4) ? load_i32(code + pc) : 0; }
  uint8_t u8(uint32_t pc) const { return pc < size ? code[pc] : 0; }

  // Quotes at most the first 29 characters of the string; an index for which program_string gives
  // null is shown as a number instead.
  std::string string_operand(int idx) const {
    char buf[48];
    const char *s = program_string(p, idx);
    if (!s) {
      snprintf(buf, sizeof buf, "<out of range %d>", idx);
      return buf;
    }
    std::string r = "\"";
    r += shown(s, 29);
    r += '"';
    return r;
  }

  // Offsets count from the operand's own address, not from the opcode, and are stored unsigned, so
  // the opcode decides the direction. With the operand at 0010 and offset 6, a forward branch goes
  // to 0016 and a backward one to 000a.
  std::string branch(uint32_t at, bool backward) const {
    char buf[32];
    uint32_t off = u16(at);
    uint32_t t = backward ? at - off : at + off;
    snprintf(buf, sizeof buf, "%04x (%04x)", off, t & 0xffff);
    return buf;
  }

  // Relies on funcs being sorted by address. Functions whose address was passed without an
  // instruction starting there are dropped, and several functions at one address each get a
  // header. Without a function table nfuncs is 0 and nothing is written.
  void headers(uint32_t pc) {
    while (next_func < nfuncs && funcs[next_func].address < pc) next_func++;
    while (next_func < nfuncs && funcs[next_func].address == pc) {
      outbuf_addv(out, "\n;; Function %s\n", funcs[next_func].name);
      next_func++;
    }
  }

  // The operands are a type byte and three 16-bit code addresses: table start, table end and
  // default. The case bodies begin right after them, at pc + 7, and run up to the table. Here at
  // is the address of the opcode and pc that of the type byte.
  void switch_table(uint32_t at, uint32_t pc) {
    uint8_t type = u8(pc);
    uint32_t ts = u16(pc + 1), te = u16(pc + 3), d = u16(pc + 5);
    outbuf_add(out, "switch\n");
    outbuf_addv(out, "      type: %02x table: %04x-%04x deflt: %04x\n", type, ts, te, d);
    uint32_t body = pc + 7;
    // The bodies are ordinary code and may hold further switches, so they go through run again.
    // The bounds check keeps a bad table address from sending it backwards or past the code.
    if (ts > body && ts <= size) run(body, ts);
    outbuf_addv(out, "      switch table (for %04x)\n", at);
    if (te > size || ts > te) return;
    if (type == SWITCH_DIRECT) {
      // A direct table is a row of 16-bit addresses followed by the 32-bit value that belongs to
      // the first of them. A table from 0040 to 004a has 10 bytes: 4 for the value leave 6, hence
      // 3 addresses, with minval read at 0046.
      int n = te >= ts + 4 ? static_cast<int>((te - ts - 4) / 2) : 0;
      for (int i = 0; i < n; i++) outbuf_addv(out, "\t%2d: %04x\n", i, u16(ts + 2 * i));
      outbuf_addv(out, "\tminval = %d\n", i32(ts + 2 * n));
    } else if ((type & 0xF0) == 0xF0) {
      // Each entry takes 6 bytes, a 32-bit key and a 16-bit address. An incomplete entry at the
      // end is left out.
      for (uint32_t e = ts; e + 6 <= te; e += 6) outbuf_addv(out, "\t%-4d\t%04x\n", i32(e), u16(e + 4));
    } else {
      for (uint32_t e = ts; e + 6 <= te; e += 6) {
        uint32_t key = static_cast<uint32_t>(i32(e));
        // In string switches the key is a string id. Key 0 is not looked up, and like an id
        // without a string it is printed as a plain number.
        const char *s = key ? string_of_id(key) : nullptr;
        if (s)
          outbuf_addv(out, "\t\"%s\"\t%04x\n", shown(s, 29).c_str(), u16(e + 4));
        else
          outbuf_addv(out, "\t%-4d\t%04x\n", static_cast<int>(key), u16(e + 4));
      }
    }
  }

  // Lists [start, end); returns where it stopped.
  void run(uint32_t start, uint32_t end) {
    uint32_t pc = start;
    char buf[256];
    // The opcode is read without a bounds check, so end must not exceed size. disassemble clamps
    // it, and switch_table compares the table start with size before it recurses.
    while (pc < end) {
      headers(pc);
      uint32_t at = pc;
      int op = code[pc++];
      outbuf_addv(out, "%04x: ", at);
      if (op == F_PUSH) {
        // A merged push holds a count and then one byte per item. The top two bits select the
        // kind, in the order of kinds, and PUSH_MASK keeps the value: an item with top bits 01 is
        // a number.
        int n = u8(pc++);
        std::string items;
        static const char *kinds[] = {"string", "number", "global", "local"};
        for (int i = 0; i < n && pc < size; i++) {
          uint8_t it = code[pc++];
          if (i) items += ", ";
          snprintf(buf, sizeof buf, "%s %i", kinds[it >> 6], it & PUSH_MASK);
          items += buf;
        }
        outbuf_addv(out, "push %s\n", items.c_str());
        continue;
      }
      if (op == F_SWITCH) {
        switch_table(at, pc);
        uint32_t te = u16(pc + 3);
        // The bodies and the table are already listed, so listing resumes at the table's end. If
        // that address does not lie ahead, only the 7 operand bytes are skipped, which still
        // guarantees progress.
        pc = te > pc ? te : pc + 7;
        continue;
      }
      const char *name = get_f_name(op);
      std::string operand;
      buf[0] = 0;
      switch (op) {
        case F_EFUN0:
        case F_EFUN1:
        case F_EFUN2:
        case F_EFUN3:
          // Efuns beyond the one-byte opcodes are stored as a prefix and an index relative to
          // EFUN_PREFIX_BASE. The efun's name replaces that of the prefix, whose number already
          // tells the argument count.
          name = get_f_name(EFUN_PREFIX_BASE + u8(pc));
          pc++;
          break;
        case F_EFUNV:
          // The argument count comes first here and the efun index second, the order in which
          // gen_efun writes them.
          snprintf(buf, sizeof buf, "%d", u8(pc));
          name = get_f_name(EFUN_PREFIX_BASE + u8(pc + 1));
          operand = buf;
          pc += 2;
          break;
        case F_NUMBER:
          snprintf(buf, sizeof buf, "%d", i32(pc));
          operand = buf;
          pc += 4;
          break;
        case F_REAL: {
          float f;
          // The four bytes are the bit pattern of a float, so they are copied into one; a numeric
          // conversion would change the value.
          uint32_t bits = static_cast<uint32_t>(i32(pc));
          memcpy(&f, &bits, 4);
          snprintf(buf, sizeof buf, "%f", static_cast<double>(f));
          operand = buf;
          pc += 4;
          break;
        }
        case F_BYTE:
        case F_SSCANF:
        case F_PARSE_COMMAND:
        case F_MEMBER:
        case F_MEMBER_LVALUE:
          snprintf(buf, sizeof buf, "%d", u8(pc++));
          operand = buf;
          break;
        case F_NBYTE:
          // The byte holds the magnitude, so -7 is stored as 7 and the sign is added here.
          snprintf(buf, sizeof buf, "-%d", u8(pc++));
          operand = buf;
          break;
        case F_STRING:
          operand = string_operand(static_cast<int>(u16(pc)));
          pc += 2;
          break;
        case F_SHORT_STRING:
          operand = string_operand(u8(pc++));
          break;
        case F_AGGREGATE:
        case F_AGGREGATE_ASSOC:
          snprintf(buf, sizeof buf, "%d", u16(pc));
          operand = buf;
          pc += 2;
          break;
        case F_BRANCH_WHEN_ZERO:
        case F_BRANCH_WHEN_NON_ZERO:
        case F_BRANCH:
        case F_BRANCH_NE:
        case F_BRANCH_GE:
        case F_BRANCH_LE:
        case F_BRANCH_EQ:
        case F_LOR:
        case F_LAND:
          operand = branch(pc, false);
          pc += 2;
          break;
        case F_BBRANCH_WHEN_ZERO:
        case F_BBRANCH_WHEN_NON_ZERO:
        case F_BBRANCH:
        case F_BBRANCH_LT:
        case F_NEXT_FOREACH:
          operand = branch(pc, true);
          pc += 2;
          break;
        case F_FOREACH: {
          int flags = u8(pc);
          snprintf(buf, sizeof buf, "(%s) %s %i", (flags & FOREACH_MAPPING) ? "mapping" : "array",
                   (flags & FOREACH_LEFT_GLOBAL) ? "global" : "local", u8(pc + 1));
          operand = buf;
          pc += 2;
          // The third operand byte exists only for a mapping, which needs a second loop variable.
          // Skipping it for an array as well would swallow the next opcode.
          if (flags & FOREACH_MAPPING) {
            snprintf(buf, sizeof buf, ", %s %i", (flags & FOREACH_RIGHT_GLOBAL) ? "global" : "local", u8(pc));
            operand += buf;
            pc++;
          }
          break;
        }
        case F_LOOP_COND_LOCAL:
          // The comparison and the backward branch are one instruction. The offset counts from its
          // own place, pc + 2, behind the two local numbers; in the variant with a 32-bit number
          // it sits at pc + 5.
          snprintf(buf, sizeof buf, "LV%d < LV%d bbranch_when_non_zero %s", u8(pc), u8(pc + 1),
                   branch(pc + 2, true).c_str());
          operand = buf;
          pc += 4;
          break;
        case F_LOOP_COND_NUMBER:
          snprintf(buf, sizeof buf, "LV%d < %d bbranch_when_non_zero %s", u8(pc), i32(pc + 1),
                   branch(pc + 5, true).c_str());
          operand = buf;
          pc += 7;
          break;
        case F_LOOP_INCR:
        case F_TRANSFER_LOCAL:
        case F_LOCAL:
        case F_LOCAL_LVALUE:
        case F_VOID_ASSIGN_LOCAL:
          snprintf(buf, sizeof buf, "LV%d", u8(pc++));
          operand = buf;
          break;
        case F_WHILE_DEC:
          snprintf(buf, sizeof buf, "LV%d--, branch %s", u8(pc), branch(pc + 1, true).c_str());
          operand = buf;
          pc += 3;
          break;
        case F_CATCH:
          snprintf(buf, sizeof buf, "%04x", u16(pc));
          operand = buf;
          pc += 2;
          break;
        case F_CALL: {
          int idx = static_cast<int>(u16(pc));
          const char *fn = function_name(p, idx);
          if (fn)
            snprintf(buf, sizeof buf, "%-12s %5d", fn, idx);
          else
            snprintf(buf, sizeof buf, "<out of range %d>", idx);
          operand = buf;
          // Two bytes of function index and one of argument count, which is skipped but not shown.
          pc += 3;
          break;
        }
        case F_CALL_INHERITED: {
          int ii = u8(pc);
          int idx = static_cast<int>(u16(pc + 1));
          // The function index counts within the inherited program, so its name has to be looked
          // up there and not in p. An inherit number beyond the table leaves ip null and prints a
          // question mark.
          const program_t *ip = ii < p->num_inherits ? inherit_program(&program_inherits(p)[ii]) : nullptr;
          const char *fn = ip ? function_name(ip, idx) : nullptr;
          if (fn)
            snprintf(buf, sizeof buf, "%30s::%-12s %5d", program_name(ip), fn, idx);
          else
            snprintf(buf, sizeof buf, "<out of range in %30s - %d>", ip ? program_name(ip) : "?", idx);
          operand = buf;
          pc += 4;
          break;
        }
        case F_GLOBAL:
        case F_GLOBAL_LVALUE: {
          int idx = u8(pc++);
          const char *vn = variable_name(p, idx);
          if (vn) {
            operand = vn;
          } else {
            snprintf(buf, sizeof buf, "<out of range %d>", idx);
            operand = buf;
          }
          break;
        }
        case F_FUNCTION_CONSTRUCTOR: {
          int kind = u8(pc++);
          // The not-bindable bit is only a modifier and is masked off, so both variants of a kind
          // decode alike.
          switch (kind & ~FP_NOT_BINDABLE) {
            case FP_LOCAL: {
              int idx = static_cast<int>(u16(pc));
              const char *fn = function_name(p, idx);
              if (fn)
                snprintf(buf, sizeof buf, "<local_fun> %s", fn);
              else
                snprintf(buf, sizeof buf, "<local_fun> <out of range %d>", idx);
              pc += 2;
              break;
            }
            case FP_EFUN:
              snprintf(buf, sizeof buf, "<efun> %s", get_f_name(static_cast<int>(u16(pc))));
              pc += 2;
              break;
            case FP_SIMUL: {
              const char *sn = simul_efun_name(static_cast<int>(u16(pc)));
              snprintf(buf, sizeof buf, "<simul_efun> \"%s\"", sn ? sn : "?");
              pc += 2;
              break;
            }
            case FP_FUNCTIONAL:
              snprintf(buf, sizeof buf, "<functional, %d args>\nCode:", u8(pc));
              // Skips the argument count and the 16-bit length but not the body, which the main
              // loop then lists as ordinary instructions below the Code: line.
              pc += 3;
              break;
            case FP_ANONYMOUS: {
              // The length counts the bytes after the length field. With pc at 0020 and length
              // 0010 hex, the body runs from 0024 to 0033, the address printed.
              uint32_t len = u16(pc + 2);
              snprintf(buf, sizeof buf, "<anonymous function, %d args, %d locals, ends at %04x>\nCode:", u8(pc),
                       u8(pc + 1), (pc + 4 + len - 1) & 0xffff);
              pc += 4;
              break;
            }
            default:
              snprintf(buf, sizeof buf, "<unknown kind %d>", kind);
          }
          operand = buf;
          break;
        }
        case F_SIMUL_EFUN: {
          const char *sn = simul_efun_name(static_cast<int>(u16(pc)));
          snprintf(buf, sizeof buf, "\"%s\" %d", sn ? sn : "?", u8(pc + 2));
          operand = buf;
          pc += 3;
          break;
        }
        case F_NEW_CLASS:
        case F_NEW_EMPTY_CLASS: {
          int c = u8(pc++);
          const char *cn = c < p->num_classes ? program_string(p, program_classes(p)[c].name) : nullptr;
          operand = cn ? cn : "?";
          break;
        }
        case F_EXPAND_VARARGS: {
          int d = u8(pc++);
          if (d)
            snprintf(buf, sizeof buf, "%d from top of stack", d);
          else
            snprintf(buf, sizeof buf, "top of stack");
          operand = buf;
          break;
        }
        default: {
          // The remaining opcodes are skipped by the instruction table's operand size, without
          // showing the operands. Opcodes above LAST_INSTRUCTION count as having none, so the
          // listing goes on with the next byte.
          int n = op <= LAST_INSTRUCTION ? instr_operand_size(code, static_cast<int>(size), static_cast<int>(pc), op) : 0;
          if (n > 0) pc += static_cast<uint32_t>(n);
          break;
        }
      }
      outbuf_addv(out, "%s %s\n", name, operand.c_str());
    }
  }
};

}  // namespace

void disassemble(outbuffer_t *out, const program_t *p, int start, int end) {
  lister l{out, p, program_code(p), p->code_size};
  if (end > p->code_size) end = p->code_size;
  if (start < 0) start = 0;
  // Only a listing from the very start gets function headers. Otherwise the table stays empty and
  // headers does nothing.
  if (start == 0) {
    const compiler_function_t *cf = program_compiler_functions(p);
    const uint16_t *flags = program_function_flags(p);
    // The extra element keeps the request above zero bytes for a program that defines no
    // functions.
    l.funcs = static_cast<listed_function *>(xalloc(sizeof(listed_function) * (p->num_compiler_functions + 1)));
    for (int i = 0; i < p->num_compiler_functions; i++) {
      // Flags are kept per runtime function, hence the step through runtime_index. Entries with
      // one of the four flags below get no header.
      uint16_t fl = flags[cf[i].runtime_index];
      if (fl & (FUNC_INHERITED | FUNC_UNDEFINED | FUNC_PROTOTYPE | FUNC_ALIAS)) continue;
      l.funcs[l.nfuncs++] = {cf[i].address, string_of_id(cf[i].name)};
    }
    // headers walks the table once in step with the code and needs ascending addresses. The stable
    // sort keeps functions that share an address in table order.
    std::stable_sort(l.funcs, l.funcs + l.nfuncs,
                     [](const listed_function &a, const listed_function &b) { return a.address < b.address; });
  }
  if (start < end) l.run(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
  if (l.funcs) xfree(l.funcs);
}

void disassemble(outbuffer_t *out, const program_t *p) { disassemble(out, p, 0, p->code_size); }

void dump_line_numbers(outbuffer_t *out, const program_t *p) {
  const unsigned char *b = program_line_block(p);
  if (!b) {
    outbuf_add(out, "Failed to load line numbers\n");
    return;
  }
  uint32_t size = line_block_size(b);
  // The block stores the start of the address table in 16-bit units. A stored 6 means byte 12,
  // which leaves room for two 4-byte file entries at offsets 4 and 8.
  uint32_t table = 2u * load_u16(b + 2);
  outbuf_add(out, "\nabsolute line -> (file, line) table:\n");
  for (uint32_t at = 4; at + 4 <= table && at + 4 <= size; at += 4) {
    int lines = load_u16(b + at), file = load_u16(b + at + 2);
    // File numbers start at 1 while string indexes start at 0.
    const char *name = program_string(p, file - 1);
    outbuf_addv(out, "%i lines from %i [%s]\n", lines, file, name ? name : "");
  }
  outbuf_add(out, "\naddress -> absolute line table:\n");
  uint32_t addr = 0;
  for (uint32_t at = table; at + 3 <= size; at += 3) {
    int n = b[at];
    // Each entry is a byte count and a signed 16-bit line, so a stored fffe prints as -2.
    int line = static_cast<int16_t>(load_u16(b + at + 1));
    // Entries hold lengths only, and the addresses come from adding them up: counts of 5 and 3
    // print as 0-4 and 5-7.
    outbuf_addv(out, "%4x-%4x: %i\n", addr, addr + n - 1, line);
    addr += static_cast<uint32_t>(n);
  }
}

void dump_program_text(outbuffer_t *out, const program_t *p, int flags) {
  outbuf_addv(out, "NAME: /%s\n", program_name(p));
  outbuf_add(out, "INHERITS:\n");
  outbuf_add(out, "\tname                    fio    vio\n");
  outbuf_add(out, "\t----------------        ---    ---\n");
  const inherit_t *inh = program_inherits(p);
  for (int i = 0; i < p->num_inherits; i++) {
    const program_t *ip = inherit_program(&inh[i]);
    outbuf_addv(out, "\t%-20s  %5d  %5d\n", ip ? program_name(ip) : "?", inh[i].function_index_offset,
                inh[i].variable_index_offset);
  }
  outbuf_add(out, "PROGRAM:");
  const unsigned char *code = program_code(p);
  for (int i = 0; i < p->code_size; i++) {
    if (i % 16 == 0) outbuf_addv(out, "\n\t%04x: ", i);
    outbuf_addv(out, "%02d ", code[i]);
  }
  outbuf_add(out, "\n");
  outbuf_add(out, "FUNCTIONS:\n");
  outbuf_add(out, "      name                  offset  flags  fio  # locals  # args\n");
  outbuf_add(out, "      --------------------- ------ ------- ---  --------  ------\n");
  const uint16_t *fl = program_function_flags(p);
  const runtime_function_t *rf = program_runtime_functions(p);
  for (int i = 0; i < p->num_runtime_functions; i++) {
    char f[8];
    const char *letters = "iuspdav";
    // Bit b of the flags shows as letter b, or a dash when clear, so bits 0 and 3 alone give
    // i--p---. Higher bits are not shown.
    for (int b = 0; b < 7; b++) f[b] = (fl[i] & (1 << b)) ? letters[b] : '-';
    f[7] = 0;
    const char *name = function_name(p, i);
    // The inherited flag decides which half of the entry is valid: inh with an inherit number and
    // an index there, or def with the compiler function, locals and arguments.
    if (fl[i] & FUNC_INHERITED)
      outbuf_addv(out, "%4d: %-20s  %5d  %7s %5d\n", i, name ? name : "?", rf[i].inh.inherit_index, f, rf[i].inh.index);
    else
      outbuf_addv(out, "%4d: %-20s  %5d  %7s      %7d   %5d\n", i, name ? name : "?", rf[i].def.f_index, f,
                  rf[i].def.num_local, rf[i].def.num_arg);
  }
  outbuf_add(out, "VARIABLES:\n");
  for (int i = 0; i < p->num_variables; i++) outbuf_addv(out, "%4d: %-12s\n", i, program_variable_name(p, i));
  outbuf_add(out, "STRINGS:\n");
  for (int i = 0; i < p->num_strings; i++) outbuf_addv(out, "%4d: %s\n", i, shown(program_string(p, i), 32).c_str());
  if (flags & DUMP_DISASSEMBLY) {
    outbuf_add(out, "\n;;;  *** Disassembly ***\n");
    disassemble(out, p);
  }
  if (flags & DUMP_LINE_NUMBERS) {
    outbuf_add(out, "\n;;;  *** Line Number Info ***\n");
    dump_line_numbers(out, p);
  }
}
