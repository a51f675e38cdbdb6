// type_word.h — the 16-bit compile-time type word and the function flags.
//
// Low byte: a base type number, or a class number.  0x20 marks an array of
// that type; 0x40 marks a class type whose class number is in the low five
// bits.  High byte: declaration modifiers.  0x8000 is carried along by every
// mask that keeps the type and is never set.
//
// The numbers are observable (saved argument types in program blocks, the
// efun table, type names in reports), so they never change.
#pragma once

#include <cstdint>

constexpr uint16_t TYPE_UNKNOWN = 0;
constexpr uint16_t TYPE_ANY = 1;      // "mixed"
constexpr uint16_t TYPE_NOVALUE = 2;  // "void": the result of an efun that returns nothing
constexpr uint16_t TYPE_VOID = 3;     // "void" as written in source, and #global_init#
constexpr uint16_t TYPE_NUMBER = 4;
constexpr uint16_t TYPE_STRING = 5;
constexpr uint16_t TYPE_OBJECT = 6;
constexpr uint16_t TYPE_MAPPING = 7;
constexpr uint16_t TYPE_FUNCTION = 8;
constexpr uint16_t TYPE_REAL = 9;
constexpr uint16_t TYPE_BUFFER = 10;
constexpr uint16_t NUM_BASE_TYPES = 11;

constexpr uint16_t TYPE_MOD_ARRAY = 0x0020;
constexpr uint16_t TYPE_MOD_CLASS = 0x0040;
constexpr uint16_t CLASS_NUM_MASK = 0x001F;
constexpr uint16_t TYPE_MASK = 0x00FF;  // type without modifiers

constexpr uint16_t DECL_HIDDEN = 0x0100;
constexpr uint16_t DECL_STATIC = 0x0200;
constexpr uint16_t DECL_NOMASK = 0x0400;
constexpr uint16_t DECL_PRIVATE = 0x0800;
constexpr uint16_t DECL_PROTECTED = 0x1000;
constexpr uint16_t DECL_PUBLIC = 0x2000;
constexpr uint16_t DECL_VARARGS = 0x4000;
constexpr uint16_t DECL_CARRIED = 0x8000;
constexpr uint16_t DECL_MODS = 0x7F00;

// Display names of the base types, indexed by base type number.
extern const char *const compiler_type_names[NUM_BASE_TYPES];

struct outbuffer_t;
struct program_t;

// Appends a type word as users see it: the modifiers, each followed by a
// blank ("static ", "nomask ", "private ", "protected ", "public ",
// "varargs "; hidden is not shown), the type name ("class " and the class
// name for a class type, looked up in `prog`), a blank, and "* " for an
// array.  A class number that `prog` does not have prints as "class ?".
void append_type_name(outbuffer_t *out, const program_t *prog, uint16_t type);

// Function flags: one unsigned 16-bit per runtime function.  The high byte
// carries the declared modifiers (DECL_*).
constexpr uint16_t FUNC_INHERITED = 0x01;     // the runtime entry points into an inherited program
constexpr uint16_t FUNC_UNDEFINED = 0x02;     // declared without a body
constexpr uint16_t FUNC_STRICT_TYPES = 0x04;
constexpr uint16_t FUNC_PROTOTYPE = 0x08;
constexpr uint16_t FUNC_DEF_BY_INHERIT = 0x10;
constexpr uint16_t FUNC_ALIAS = 0x20;         // stands for a same-named function of another inherit
constexpr uint16_t FUNC_TRUE_VARARGS = 0x40;  // the last argument collects the rest as an array
constexpr uint16_t FUNC_FLAG_MASK = 0x7F;
