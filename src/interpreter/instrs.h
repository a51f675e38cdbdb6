// instrs.h — the instruction set and the run-time instruction table.
//
// Owns: the opcode numbers (generated from opcodes.def, with the efun
// opcodes from efuns/efuns.def), the table `instrs` that describes every
// opcode (argument counts and kind masks of efuns, names, C templates), and
// the operand layouts that decoders walk.  It executes nothing: the
// evaluator, the code generator, the disassembler and the program cache all
// read these tables.
//
// Opcode ranges: 1..113 instructions; 114..219 efuns encoded as their own
// byte (exactly one argument); 220..336 efuns reached through the prefix
// instructions efun0..efun3 / efunv followed by (opcode - 220).  Opcode 0 is
// never emitted.
//
// `instrs` is filled by init_num_args() at start-up and read-only after.
// Nothing here raises error().
#pragma once

#include <cstdint>

enum instruction_code : int {
#define INSTR(ident, code, name, listed, operands, tmpl) F_##ident = code,
#include "interpreter/opcodes.def"
#undef INSTR
};

constexpr int LAST_INSTRUCTION = 113;
constexpr int EFUN_BASE = 114;          // first efun opcode
constexpr int ONE_BYTE_EFUN_LAST = 219; // last efun with an opcode byte of its own
constexpr int EFUN_PREFIX_BASE = 220;   // efuns after a prefix: byte = opcode - 220
constexpr int LAST_EFUN = 336;
constexpr int NUM_EFUN_CODES = LAST_EFUN - EFUN_BASE + 1;  // 223
constexpr int NUM_INSTRS = 512;

// The push instruction's items: kind in bits 7-6, value in bits 5-0.
enum : uint8_t {
  PUSH_STRING = 0x00,
  PUSH_NUMBER = 0x40,
  PUSH_GLOBAL = 0x80,
  PUSH_LOCAL = 0xC0,
  PUSH_WHAT = 0xC0,
  PUSH_MASK = 0x3F,
};

// Flags byte of foreach.
enum : uint8_t {
  FOREACH_LEFT_GLOBAL = 0x01,
  FOREACH_RIGHT_GLOBAL = 0x02,
  FOREACH_MAPPING = 0x04,
};

// Kind byte of the function constructor (::).
enum : uint8_t {
  FP_LOCAL = 2,
  FP_EFUN = 3,
  FP_SIMUL = 4,
  FP_FUNCTIONAL = 5,
  FP_ANONYMOUS = 8,
  FP_NOT_BINDABLE = 0x40,  // refers to the object's globals or functions
};

// Switch type bytes: 0xFE direct; high nibble 0xF integer/range table (low
// nibble log2 of the entries); low nibble 0xF string table (high nibble
// log2 of the entries).
constexpr uint8_t SWITCH_DIRECT = 0xFE;

// Values of `Default`.
constexpr int16_t DEFAULT_NONE = 255;
constexpr int16_t DEFAULT_THIS_OBJECT = 254;

struct instr_t {
  int16_t max_arg;     // -1: unlimited
  int16_t min_arg;
  uint16_t type[4];    // kind masks of arguments 1..4
  int16_t Default;     // DEFAULT_NONE, DEFAULT_THIS_OBJECT or a number
  int16_t ret_type;    // compile-time type; 2 means no result
  const char *name;    // null for an unnamed opcode
  const char *routine; // C template (translation to C)
  int arg_index;       // first argument list in efun_arg_types, -1 for none
};

extern instr_t instrs[NUM_INSTRS];

// Fills `instrs` from the instruction list and the efun table.  Idempotent;
// clears the alias bit of the efun table's tokens.
void init_num_args();

// The opcode's name, or "<OTHER %d>" (in a static buffer overwritten by the
// next such call) when it has none.
const char *get_f_name(int opcode);

// Operand layout letters of an instruction 1..113 (see opcodes.def); null
// for other opcodes.
const char *instr_operand_layout(int opcode);

// The number of operand bytes that follow the opcode at `code[pos - 1]`
// (pos is the offset just after the opcode byte) in a code area of `size`
// bytes, for the instructions 1..113 and the single-byte efuns (which have
// none).  The body of a functional or anonymous function is not counted:
// it follows as ordinary instructions.  Returns -1 when the opcode is not an
// instruction or the operands run past `size`.
int instr_operand_size(const unsigned char *code, int size, int pos, int opcode);

// Little-endian unaligned operand readers.
inline uint16_t load_u16(const unsigned char *p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int32_t load_i32(const unsigned char *p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
inline void store_u16(unsigned char *p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void store_i32(unsigned char *p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
