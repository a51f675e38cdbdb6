// disassembler.h — readable listings of compiled programs.
//
// The text of a program dump (everything the dump_prog efun writes, minus
// the file) and the disassembly of bytecode.  The program is only read;
// a corrupt block gives a wrong listing, never a read outside it (operands
// are bounded by the code size).  Nothing here raises error().
#pragma once

struct outbuffer_t;
struct program_t;

// Bits of `flags` for dump_program_text.
constexpr int DUMP_DISASSEMBLY = 1;
constexpr int DUMP_LINE_NUMBERS = 2;

// The whole dump text: name, inherits, code bytes, functions, variables,
// strings, and with the flags the disassembly and the line-number tables.
void dump_program_text(outbuffer_t *out, const program_t *p, int flags);
// The instructions of code offsets [start, end).  Started at 0 it writes a
// function header before the first instruction of each defined function.
void disassemble(outbuffer_t *out, const program_t *p, int start, int end);
// The whole code.
void disassemble(outbuffer_t *out, const program_t *p);
// The file table and the address-to-line table.
void dump_line_numbers(outbuffer_t *out, const program_t *p);
