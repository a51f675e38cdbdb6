// bad_argument.cpp — the argument errors of instructions and efuns.
#include "interpreter/bad_argument.h"

#include <cstdio>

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

void add_argument_value(outbuffer_t *out, const svalue *v) {
  switch (v->type) {
    case T_INT:
      outbuf_addv(out, "%d", v->u.number);
      break;
    case T_FLOAT:
      outbuf_addv(out, "%g", static_cast<double>(v->u.real));
      break;
    case T_STRING:
      outbuf_addchar(out, '"');
      outbuf_add(out, v->u.const_string);
      outbuf_addchar(out, '"');
      break;
    case T_BUFFER:
      outbuf_add(out, "<buffer>");
      break;
    case T_INVALID:
      outbuf_add(out, "T_INVALID");
      break;
    default:
      if (v->type & T_ANY) {
        outbuf_addchar(out, '<');
        outbuf_add(out, type_name(v->type));
        outbuf_addchar(out, '>');
      } else {
        outbuf_add(out, "!ERROR: GARBAGE SVALUE!");
      }
      break;
  }
}

void bad_argument(const svalue *value, uint16_t mask, int argument, int opcode) {
  outbuffer_t out;
  outbuf_zero(&out);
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
