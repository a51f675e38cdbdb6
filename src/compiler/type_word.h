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

enum : uint16_t {
  TYPE_UNKNOWN = 0,
  TYPE_ANY = 1,      // "mixed"
  TYPE_NOVALUE = 2,  // "void": the result of an efun that returns nothing
  TYPE_VOID = 3,     // "void" as written in source, and #global_init#
  TYPE_NUMBER = 4,
  TYPE_STRING = 5,
  TYPE_OBJECT = 6,
  TYPE_MAPPING = 7,
  TYPE_FUNCTION = 8,
  TYPE_REAL = 9,
  TYPE_BUFFER = 10,
  NUM_BASE_TYPES = 11,

  TYPE_MOD_ARRAY = 0x0020,
  TYPE_MOD_CLASS = 0x0040,
  CLASS_NUM_MASK = 0x001F,
  TYPE_MASK = 0x00FF,  // type without modifiers

  DECL_HIDDEN = 0x0100,
  DECL_STATIC = 0x0200,
  DECL_NOMASK = 0x0400,
  DECL_PRIVATE = 0x0800,
  DECL_PROTECTED = 0x1000,
  DECL_PUBLIC = 0x2000,
  DECL_VARARGS = 0x4000,
  DECL_CARRIED = 0x8000,
  DECL_MODS = 0x7F00,
};

// Display names of the base types, indexed by base type number.
extern const char *const compiler_type_names[NUM_BASE_TYPES];

// Function flags: one unsigned 16-bit per runtime function.  The high byte
// carries the declared modifiers (DECL_*).
enum : uint16_t {
  FUNC_INHERITED = 0x01,     // the runtime entry points into an inherited program
  FUNC_UNDEFINED = 0x02,     // declared without a body
  FUNC_STRICT_TYPES = 0x04,
  FUNC_PROTOTYPE = 0x08,
  FUNC_DEF_BY_INHERIT = 0x10,
  FUNC_ALIAS = 0x20,         // stands for a same-named function of another inherit
  FUNC_TRUE_VARARGS = 0x40,  // the last argument collects the rest as an array
  FUNC_FLAG_MASK = 0x7F,
};
