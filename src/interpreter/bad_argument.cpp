// bad_argument.cpp — the argument errors of instructions and efuns.
#include "interpreter/bad_argument.h"

#include <cstdio>

#include "efuns/value_printer.h"
#include "interpreter/error.h"
#include "interpreter/instrs.h"
#include "values/outbuf.h"
#include "values/stralloc.h"

namespace {

// Kinds in type-code order with their names in messages.
constexpr uint16_t mask_kinds[] = {T_INT,      T_STRING,   T_ARRAY,  T_OBJECT, T_MAPPING,
                                   T_FUNCTION, T_FLOAT,    T_BUFFER, T_CLASS};

}  // namespace

void add_mask_names(outbuffer_t *out, uint16_t mask) {
  bool first = true;
  for (uint16_t k : mask_kinds) {
    if (!(mask & k)) continue;
    if (!first) outbuf_add(out, " or ");
    outbuf_add(out, type_name(k));
    first = false;
  }
}

void add_argument_value(outbuffer_t *out, const svalue *v) { svalue_to_string(v, out, 0, false, false); }

void bad_argument(const svalue *value, uint16_t mask, int argument, int opcode) {
  // Printing an object runs the master's object_name apply, which may
  // raise: the report is released on that path too.
  struct report {
    outbuffer_t out;
    report() { outbuf_zero(&out); }
    ~report() { outbuf_free(&out); }
  } r;
  outbuffer_t &out = r.out;
  outbuf_addv(&out, "Bad argument %d to %s%s\nExpected: ", argument, get_f_name(opcode),
              opcode > LAST_INSTRUCTION ? "()" : "");
  add_mask_names(&out, mask);
  outbuf_add(&out, " Got: ");
  add_argument_value(&out, value);
  outbuf_add(&out, ".\n");
  // error() keeps at most 2047 characters; the report must not stay
  // allocated while the error unwinds.
  char text[2048];
  std::snprintf(text, sizeof text, "%s", out.buffer ? out.buffer : "");
  outbuf_free(&out);
  error("%s", text);
}

void bad_arg(int argument, int opcode) { error("Bad argument %d to %s()\n", argument, get_f_name(opcode)); }
