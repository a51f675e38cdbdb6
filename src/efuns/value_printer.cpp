// value_printer.cpp — svalue_to_string and the object_name guard.
#include "efuns/value_printer.h"

#include "efuns/funptr_view.h"
#include "objects/object.h"
#include "objects/pending_refs.h"
#include "values/array.h"
#include "values/class.h"
#include "values/held_value.h"
#include "values/mapping.h"
#include "values/outbuf.h"
#include "values/stack.h"

printer_master_apply_fn printer_master_apply = apply_master_ob;

namespace {

// Beyond this indent a value prints as "...".
constexpr int MAX_PRINT_INDENT = 20;
// Beyond this nesting a value prints as "..." whatever its indent.  The
// indent rule stops arrays, mappings and classes long before (at most a
// dozen levels); only function pointers, whose bound arguments keep the
// indent, can get here.
constexpr int MAX_PRINT_DEPTH = 64;

bool object_name_guard = false;

// Sets the guard for the life of one master call.  Restoring the previous
// state on every exit (an error in the apply included) matters: a guard
// left set would make every later sprintf fail.
class object_name_apply_scope {
 public:
  object_name_apply_scope() : saved_(object_name_guard) { object_name_guard = true; }
  ~object_name_apply_scope() { object_name_guard = saved_; }
  object_name_apply_scope(const object_name_apply_scope &) = delete;
  object_name_apply_scope &operator=(const object_name_apply_scope &) = delete;

 private:
  bool saved_;
};

// The entries of a mapping in printing order (chains in ascending index
// order, each from its head) as key, value pairs in an array that holds its
// own references.  Freed with the array on every exit.
class mapping_snapshot {
 public:
  explicit mapping_snapshot(const mapping_t *m) : a_(allocate_array_unchecked(2 * m->count)) {
    uint32_t k = 0;
    for (uint32_t i = 0; i <= m->mask; i++)
      for (const mapping_node_t *n = m->table[i]; n && k + 1 < a_->size; n = n->next) {
        // The slots hold plain zeros: overwriting them releases nothing.
        assign_svalue_no_free(&a_->item[k++], &n->key);
        assign_svalue_no_free(&a_->item[k++], &n->value);
      }
  }
  ~mapping_snapshot() { free_array(a_); }
  mapping_snapshot(const mapping_snapshot &) = delete;
  mapping_snapshot &operator=(const mapping_snapshot &) = delete;

  uint32_t pairs() const { return a_->size / 2; }
  const svalue *key(uint32_t i) const { return &a_->item[2 * i]; }
  const svalue *value(uint32_t i) const { return &a_->item[2 * i + 1]; }

 private:
  array_t *a_;
};

bool full(const outbuffer_t *out) { return out->real_size >= OUTBUF_MAX; }

void add_spaces(outbuffer_t *out, int n) {
  for (int i = 0; i < n && !full(out); i++) outbuf_addchar(out, ' ');
}

void print_value(const svalue *v, outbuffer_t *out, int indent, bool trailing_comma, bool no_indent, int depth);

// Elements of an array or members of a class, one per line.
void print_items(const svalue *items, uint32_t n, outbuffer_t *out, int indent, int depth) {
  for (uint32_t i = 0; i < n && !full(out); i++) {
    print_value(&items[i], out, indent + 2, false, false, depth + 1);
    if (i + 1 < n) outbuf_add(out, ",\n");
  }
}

void print_array(const svalue *v, outbuffer_t *out, int indent, int depth) {
  const array_t *a = v->u.arr;
  if (a->size == 0) {
    outbuf_add(out, "({ })");
    return;
  }
  held_value hold(v);
  outbuf_addv(out, "({ /* sizeof() == %u */\n", a->size);
  print_items(a->item, a->size, out, indent, depth);
  outbuf_addchar(out, '\n');
  add_spaces(out, indent);
  outbuf_add(out, "})");
}

void print_class(const svalue *v, outbuffer_t *out, int indent, int depth) {
  const class_t *c = v->u.cls;
  held_value hold(v);
  outbuf_addv(out, "CLASS( %u element%s\n", c->size, c->size == 1 ? "" : "s");
  print_items(c->item, c->size, out, indent, depth);
  outbuf_addchar(out, '\n');
  add_spaces(out, indent);
  outbuf_add(out, " )");
}

void print_mapping(const svalue *v, outbuffer_t *out, int indent, int depth) {
  const mapping_t *m = v->u.map;
  if (m->count == 0) {
    outbuf_add(out, "([ ])");
    return;
  }
  outbuf_addv(out, "([ /* sizeof() == %u */\n", m->count);
  mapping_snapshot entries(m);
  for (uint32_t i = 0; i < entries.pairs() && !full(out); i++) {
    print_value(entries.key(i), out, indent + 2, false, false, depth + 1);
    outbuf_add(out, " : ");
    print_value(entries.value(i), out, indent + 4, true, true, depth + 1);
  }
  add_spaces(out, indent);
  outbuf_add(out, "])");
}

void print_object(object_t *ob, outbuffer_t *out) {
  if (object_is_destructed(ob)) {
    outbuf_addchar(out, '0');
    return;
  }
  if (ob->name) outbuf_add(out, ob->name);
  object_name_apply_scope scope;
  push_object(ob);
  svalue *ret = printer_master_apply("object_name", 1);
  if (ret && ret != APPLY_NO_MASTER && ret->type == T_STRING) {
    outbuf_add(out, " (\"");
    outbuf_add(out, ret->u.const_string);
    outbuf_add(out, "\")");
  }
}

void print_funptr_view(const funptr_print_view &fv, outbuffer_t *out, int indent, int depth) {
  outbuf_add(out, "(: ");
  if (fv.kind == funptr_print_kind::functional) {
    outbuf_add(out, "<code>(");
    for (int i = 1; i < fv.num_arg; i++) outbuf_addv(out, "$%i, ", i);
    if (fv.num_arg > 0) outbuf_addv(out, "$%i", fv.num_arg);
    outbuf_addchar(out, ')');
  } else if (fv.name) {
    outbuf_add(out, fv.name);
  }
  if (fv.args)
    for (uint32_t i = 0; i < fv.args->size && !full(out); i++) {
      outbuf_add(out, ", ");
      print_value(&fv.args->item[i], out, indent, false, false, depth + 1);
    }
  outbuf_add(out, " :)");
}

void print_function(const svalue *v, outbuffer_t *out, int indent, int depth) {
  held_value hold(v);
  print_funptr_view(describe_funptr(v->u.fp), out, indent, depth);
}

void print_value(const svalue *v, outbuffer_t *out, int indent, bool trailing_comma, bool no_indent, int depth) {
  if (indent > MAX_PRINT_INDENT || depth > MAX_PRINT_DEPTH) {
    outbuf_add(out, "...");
    return;
  }
  if (full(out)) return;
  if (!no_indent) add_spaces(out, indent);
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
    case T_ARRAY:
      print_array(v, out, indent, depth);
      break;
    case T_MAPPING:
      print_mapping(v, out, indent, depth);
      break;
    case T_CLASS:
      print_class(v, out, indent, depth);
      break;
    case T_OBJECT:
      print_object(v->u.ob, out);
      break;
    case T_FUNCTION:
      print_function(v, out, indent, depth);
      break;
    case T_BUFFER:
      outbuf_add(out, "<buffer>");
      break;
    case T_LVALUE:
      outbuf_add(out, "lvalue: ");
      print_value(v->u.lvalue, out, indent + 2, false, false, depth + 1);
      break;
    case T_INVALID:
      outbuf_add(out, "T_INVALID");
      break;
    default:
      outbuf_add(out, "!ERROR: GARBAGE SVALUE!");
      break;
  }
  if (trailing_comma) outbuf_add(out, ",\n");
}

}  // namespace

void svalue_to_string(const svalue *value, outbuffer_t *out, int indent, bool trailing_comma, bool no_indent) {
  print_value(value, out, indent, trailing_comma, no_indent, 0);
}

void funptr_view_to_string(const funptr_print_view &fv, outbuffer_t *out, int indent) {
  print_funptr_view(fv, out, indent, 0);
}

bool in_object_name_apply() { return object_name_guard; }

void clear_object_name_guard() { object_name_guard = false; }
