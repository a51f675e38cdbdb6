// efun_signature.h — reads an efun's written signature at compile time.
//
// The efun list (efuns.def) writes each signature the way the efun is
// documented: arguments separated by ", ", alternatives by " | ", "T *" for
// an array of T, optional arguments in brackets, "= value" for the default
// of an omitted last argument ("this_object()" or an integer), and "..."
// for any further arguments.  parse_signature turns that text into the
// counts, masks and type lists of the efun table.  It runs in constant
// evaluation only: a malformed signature stops the build.
#pragma once

#include <cstdint>

#include "compiler/type_word.h"
#include "values/svalue.h"

namespace efun_sig {

constexpr int MAX_TYPES = 24;  // type codes (with list terminators) per efun

struct signature {
  int16_t min_args = 0;
  int16_t max_args = 0;        // -1: varargs
  int16_t default_value = 255; // 255 none, 254 this_object()
  uint16_t ret_type = 0;
  uint16_t masks[4] = {T_ANY, T_ANY, T_ANY, T_ANY};
  int32_t types[MAX_TYPES] = {};
  int num_types = 0;           // entries used in types (terminators included)
  int num_declared = 0;        // declared arguments (not counting "...")
};

constexpr bool starts_with(const char *s, const char *word) {
  while (*word)
    if (*s++ != *word++) return false;
  return true;
}
constexpr int length_of(const char *s) {
  int n = 0;
  while (s[n]) n++;
  return n;
}

struct type_name_entry {
  const char *name;
  uint16_t code;
  uint16_t kind;  // run-time kind bits admitted
};
constexpr type_name_entry type_table[] = {
    {"int", TYPE_NUMBER, T_INT},         {"string", TYPE_STRING, T_STRING},
    {"object", TYPE_OBJECT, T_OBJECT},   {"mapping", TYPE_MAPPING, T_MAPPING},
    {"function", TYPE_FUNCTION, T_FUNCTION}, {"float", TYPE_REAL, T_FLOAT},
    {"buffer", TYPE_BUFFER, T_BUFFER},   {"mixed", TYPE_ANY, T_ANY},
};

constexpr void add_type(signature &s, int32_t code) {
  if (s.num_types >= MAX_TYPES) throw "too many argument types";
  s.types[s.num_types++] = code;
}

struct cursor {
  const char *p;
};

constexpr bool is_word_char(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

// Reads one type ("int", "string *", ...); returns its code, sets *kind.
constexpr uint16_t read_type(cursor &c, uint16_t *kind) {
  for (const auto &t : type_table) {
    int n = length_of(t.name);
    if (starts_with(c.p, t.name) && !is_word_char(c.p[n])) {
      c.p += n;
      if (starts_with(c.p, " *")) {
        c.p += 2;
        *kind = T_ARRAY;
        return static_cast<uint16_t>(t.code | TYPE_MOD_ARRAY);
      }
      *kind = t.kind;
      return t.code;
    }
  }
  throw "unknown type in efun signature";
}

constexpr uint16_t parse_result(const char *text) {
  if (starts_with(text, "void") && text[4] == 0) return TYPE_NOVALUE;
  cursor c{text};
  uint16_t kind = 0;
  uint16_t code = read_type(c, &kind);
  if (*c.p) throw "trailing text after efun result type";
  return code;
}

constexpr signature parse_signature(const char *args, const char *result) {
  signature s;
  s.ret_type = parse_result(result);
  cursor c{args};
  int required = 0;
  bool seen_optional = false;
  bool varargs = false;
  bool last_has_default = false;
  while (*c.p) {
    if (varargs) throw "\"...\" must be the last argument";
    if (starts_with(c.p, "...")) {
      c.p += 3;
      varargs = true;
    } else {
      if (last_has_default) throw "only the last argument may have a default";
      bool optional = false;
      if (*c.p == '[') {
        optional = true;
        c.p++;
      }
      if (!optional && seen_optional) throw "a required argument follows an optional one";
      uint16_t mask = 0;
      for (;;) {
        uint16_t kind = 0;
        uint16_t code = read_type(c, &kind);
        add_type(s, code);
        mask = static_cast<uint16_t>(mask | kind);
        if (!starts_with(c.p, " | ")) break;
        c.p += 3;
      }
      add_type(s, 0);
      if (optional) {
        if (starts_with(c.p, " = ")) {
          c.p += 3;
          if (starts_with(c.p, "this_object()")) {
            c.p += 13;
            s.default_value = 254;
          } else {
            bool neg = false;
            if (*c.p == '-') {
              neg = true;
              c.p++;
            }
            if (!(*c.p >= '0' && *c.p <= '9')) throw "bad default value";
            int v = 0;
            while (*c.p >= '0' && *c.p <= '9') v = v * 10 + (*c.p++ - '0');
            if (v > 253) throw "default value out of range";
            s.default_value = static_cast<int16_t>(neg ? -v : v);
          }
          last_has_default = true;
        }
        if (*c.p != ']') throw "unclosed optional argument";
        c.p++;
        seen_optional = true;
      } else {
        required++;
      }
      if (s.num_declared < 4) s.masks[s.num_declared] = mask;
      s.num_declared++;
    }
    if (*c.p == 0) break;
    if (!starts_with(c.p, ", ")) throw "arguments must be separated by \", \"";
    c.p += 2;
  }
  if (varargs) {
    // The fixed arguments' lists are followed by one empty list.
    add_type(s, 0);
    s.max_args = -1;
  } else {
    s.max_args = static_cast<int16_t>(s.num_declared);
  }
  // An argument with a default counts among the required ones: the
  // default is supplied exactly when it alone is missing.
  s.min_args = static_cast<int16_t>(required + (last_has_default ? 1 : 0));
  return s;
}

}  // namespace efun_sig
