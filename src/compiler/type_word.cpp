// type_word.cpp — display names of the base types.
#include "compiler/type_word.h"

#include "compiler/program.h"
#include "values/outbuf.h"

// Turns a type word into text by testing its bits, from the modifiers down to the array mark, and
// appending each piece to the caller's buffer.
const char *const compiler_type_names[NUM_BASE_TYPES] = {
    "unknown", "mixed", "void", "void", "int", "string", "object", "mapping", "function", "float", "buffer",
};

void append_type_name(outbuffer_t *out, const program_t *prog, uint16_t type) {
  static const struct {
    uint16_t bit;
    const char *text;
  } mods[] = {{DECL_STATIC, "static "},       {DECL_NOMASK, "nomask "}, {DECL_PRIVATE, "private "},
              {DECL_PROTECTED, "protected "}, {DECL_PUBLIC, "public "}, {DECL_VARARGS, "varargs "}};
  for (const auto &m : mods)
    if (type & m.bit) outbuf_add(out, m.text);
  // Tested before the base type because the low five bits then hold a class number: 0x0042 is
  // class 2, not "void".
  if (type & TYPE_MOD_CLASS) {
    int n = type & CLASS_NUM_MASK;
    const char *name = nullptr;
    if (prog && n < prog->num_classes) name = program_string(prog, program_classes(prog)[n].name);
    outbuf_add(out, "class ");
    outbuf_add(out, name ? name : "?");
  } else {
    // 0x0225 leaves 5 here, so the output is "static string * "; values from 11 up lie past the
    // table's end.
    int base = type & TYPE_MASK & ~TYPE_MOD_ARRAY;
    outbuf_add(out, base < NUM_BASE_TYPES ? compiler_type_names[base] : "unknown");
  }
  outbuf_addchar(out, ' ');
  if (type & TYPE_MOD_ARRAY) outbuf_add(out, "* ");
}
