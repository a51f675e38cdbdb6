// interpret.cpp — the dispatch loop and the instructions that are not
// operators: variables, branches and loops, foreach, aggregates, indexing,
// lvalues and ranges, assignment, calls within an object, return, catch.
//
// Dispatch is threaded: a table of label addresses indexed by opcode,
// filled on first entry from the one instruction list (a missing handler is
// a compile error), and every handler ends by jumping straight to the next
// one.  The loop keeps its own `pc` in a register.  Every call out of the
// loop and every raise stores it to the global first (SLOW, ROOM, the
// budget and depth errors), so code outside and traces see a position
// inside the running instruction: one past the opcode, or past operands
// already read, which the line-number table maps to the same line (an
// offset at the end of a run belongs to that run).  Between calls out the
// global is stale, and nothing reads it.  Calls store the position after
// the operands as the return address.  The stack pointer lives in a
// register too: every call out of the loop (and every raise) first stores
// it to the global and reloads it afterwards (SLOW), since the routines
// outside work on the global.  The loop keeps a copy of `fp` as well: it
// writes the global and the copy together where it moves the frame (call,
// return) and takes the copy back from the global after every call out of
// the loop.
//
// Integer operands are handled inline; everything else goes to the
// operator routines (operators.h), which handle every kind themselves.
#include "interpreter/interpret.h"

#include <sys/time.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compiler/program.h"
#include "compiler/string_ids.h"
#include "driver/debug.h"
#include "driver/evalcost.h"
#include "efuns/efun.h"
#include "efuns/efun_dispatch.h"
#include "efuns/efun_table.h"
#include "interpreter/bad_argument.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/errors.h"
#include "interpreter/frame.h"
#include "interpreter/funptr.h"
#include "interpreter/instrs.h"
#include "interpreter/lvalue.h"
#include "interpreter/operators.h"
#include "interpreter/simul_efun.h"
#include "objects/object.h"
#include "values/arith.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/class.h"
#include "values/mapping.h"
#include "values/stack.h"
#include "values/stralloc.h"

namespace {

// Makes `*s` the number `n`, all 16 bytes (spare word and the payload's
// upper half 0) in one store where the host has one: the next instruction
// often copies the value whole (an argument, a result, a local), and a
// 16-byte load of a slot written by several smaller stores cannot take its
// data from them (the store-to-load forwarding fails and the load waits
// for the stores to reach the cache).
inline void set_int(svalue *s, int32_t n) {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i *>(s),
                   _mm_set_epi64x(static_cast<int64_t>(static_cast<uint32_t>(n)), T_INT));
#else
  s->type = T_INT;
  s->subtype = 0;
  s->extra = 0;
  s->u.ptr = nullptr;
  s->u.bits = static_cast<uint32_t>(n);
#endif
}

inline bool is_zero(const svalue *v) { return v->type == T_INT && v->u.number == 0; }

// The read rule of variables: a destructed object reads as 0 and the
// variable is cleared, so every later read (and every copy) sees 0.
inline void push_variable(svalue *v) {
  svalue *s = push_slot();
  if (v->type == T_INT) {
    *s = *v;
    return;
  }
  if (v->type == T_OBJECT && object_is_destructed(v->u.ob)) {
    free_svalue(v);
    *v = const0;
    *s = const0;
    return;
  }
  assign_svalue_no_free(s, v);
}

// A value read out of a container: a destructed object becomes 0.
inline void fix_destructed(svalue *v) {
  if (v->type == T_OBJECT && object_is_destructed(v->u.ob)) {
    free_svalue(v);
    *v = const0;
  }
}

inline svalue *global_variable(int i) { return &current_object->variables[variable_index_offset + i]; }

// Section accessors without the absent-section test, for the call path: a
// program that is running or being called has code and function tables.
template <typename T>
inline T *section(const program_t *p, uint32_t offset) {
  return reinterpret_cast<T *>(program_base(p) + offset);
}

// Decoded targets of `call`: (object's program, runtime index) -> what the
// call needs, so a call does not walk the flag, runtime and compiler
// tables one dependent read after another.  Programs never change, and the
// id check keeps an entry of a freed program from matching a new program
// at the same address.  Filled on a miss; never allocates.
struct call_slot {
  const program_t *prog;
  int32_t id;
  int32_t idx;
  uint16_t flags;
  uint8_t num_arg, num_local;
  uint16_t f_index;
  uint16_t total;             // num_arg + num_local
  const unsigned char *code;  // the function's first instruction
};
constexpr int CALL_CACHE_SIZE = 512;
call_slot call_cache[CALL_CACHE_SIZE];

[[gnu::always_inline]] inline call_slot *call_target(const program_t *prog, int idx) {
  call_slot *cs = &call_cache[((reinterpret_cast<uintptr_t>(prog) >> 4) ^ static_cast<uintptr_t>(idx)) &
                              (CALL_CACHE_SIZE - 1)];
  if (__builtin_expect(cs->prog == prog && cs->idx == idx && cs->id == prog->id, 1)) return cs;
  uint16_t fl = section<uint16_t>(prog, prog->function_flags)[idx];
  cs->prog = prog;
  cs->id = prog->id;
  cs->idx = idx;
  cs->flags = fl;
  if (!(fl & (FUNC_UNDEFINED | FUNC_INHERITED))) {
    const runtime_function_t &rf = section<runtime_function_t>(prog, prog->runtime_functions)[idx];
    cs->num_arg = rf.def.num_arg;
    cs->num_local = rf.def.num_local;
    cs->total = static_cast<uint16_t>(rf.def.num_arg + rf.def.num_local);
    cs->f_index = rf.def.f_index;
    cs->code = section<unsigned char>(prog, prog->code) +
               section<compiler_function_t>(prog, prog->compiler_functions)[rf.def.f_index].address;
  }
  return cs;
}

// ---- indexing ----

// i c -> c[i] (or c[<i]).
void do_index(bool from_end) {
  svalue *c = sp, *i = sp - 1;
  svalue result;
  switch (c->type) {
    case T_ARRAY: {
      array_t *a = c->u.arr;
      if (i->type != T_INT) error(from_end ? "Indexing an array with an illegal type\n" : "Array indexes must be integers.\n");
      int64_t pos = from_end ? static_cast<int64_t>(a->size) - i->u.number : i->u.number;
      if (!from_end && pos < 0) error("Array index must be positive or zero.\n");
      if (pos < 0 || pos >= a->size) error("Array index out of bounds.\n");
      assign_svalue_no_free(&result, &a->item[pos]);
      fix_destructed(&result);
      break;
    }
    case T_STRING: {
      if (i->type != T_INT) error(from_end ? "Indexing a string with an illegal type.\n" : "String indexes must be integers.\n");
      int64_t len = static_cast<int64_t>(svalue_strlen(c));
      int64_t pos = from_end ? len - i->u.number : i->u.number;
      if (pos < 0 || pos > len) error("String index out of bounds.\n");
      result = make_number(pos == len ? 0 : static_cast<unsigned char>(c->u.string[pos]));
      break;
    }
    case T_BUFFER: {
      if (i->type != T_INT) error(from_end ? "Indexing a buffer with an illegal type.\n" : "Buffer indexes must be integers.\n");
      int64_t len = c->u.buf->size;
      int64_t pos = from_end ? len - i->u.number : i->u.number;
      if (pos < 0 || pos > len) error("Buffer index out of bounds.\n");
      result = make_number(pos == len ? 0 : c->u.buf->item[pos]);
      break;
    }
    case T_MAPPING:
      if (!from_end) {
        assign_svalue_no_free(&result, find_in_mapping(c->u.map, i));
        fix_destructed(&result);
        break;
      }
      error("Cannot index value of type '%s'.\n", type_name(c->type));
    default:
      if (is_zero(c)) error("Value being indexed is zero.\n");
      error("Cannot index value of type '%s'.\n", type_name(c->type));
  }
  free_svalue(c);
  free_svalue(i);
  sp = i;
  *sp = result;
}

// Drops the stack's reference to a container whose lvalue is being taken
// ((x = y)[i] = z): the variable it was assigned to still holds it.  A
// record that nothing else holds is kept (left uncounted) rather than
// freed, so the lvalue can never point into freed memory.
inline void drop_stack_reference(svalue *c) {
  uint32_t &ref = ref_count_of(c);
  if (ref > 1) ref--;
}

inline void make_lvalue(svalue *slot, svalue *target) {
  slot->type = T_LVALUE;
  slot->subtype = 0;
  slot->u.lvalue = target;
}

inline void make_byte_lvalue(svalue *slot, unsigned char *p, uint16_t kind) {
  global_lvalue_byte.subtype = kind;
  global_lvalue_byte.u.lvalue_byte = p;
  *slot = global_lvalue_byte;
}

// i c -> lvalue of c[i]; c is an lvalue of a variable or a container value.
void push_indexed_lvalue(bool from_end) {
  svalue *c = sp, *i = sp - 1;
  svalue *target;
  if (c->type == T_LVALUE) {
    svalue *var = c->u.lvalue;
    if (var->type == T_MAPPING && !from_end) {
      target = find_for_insert(var->u.map, i, false);
      free_svalue(i);
      sp = i;
      make_lvalue(sp, target);
      return;
    }
    if (i->type != T_INT) error("Illegal type of index\n");
    int64_t n = i->u.number;
    switch (var->type) {
      case T_STRING: {
        unlink_string_svalue(var);
        int64_t len = static_cast<int64_t>(svalue_strlen(var));
        if (from_end) n = len - n;
        if (n < 0 || n >= len) error("Index out of bounds in string index lvalue.\n");
        sp = i;
        make_byte_lvalue(sp, reinterpret_cast<unsigned char *>(var->u.string) + n, LVALUE_BYTE_STRING);
        return;
      }
      case T_ARRAY: {
        array_t *a = var->u.arr;
        if (from_end) n = static_cast<int64_t>(a->size) - n;
        if (n < 0 || n >= a->size) error("Array index out of bounds\n");
        sp = i;
        make_lvalue(sp, &a->item[n]);
        return;
      }
      case T_BUFFER: {
        buffer_t *b = var->u.buf;
        if (from_end) n = static_cast<int64_t>(b->size) - n;
        if (n < 0 || n >= b->size) error("Buffer index out of bounds.\n");
        sp = i;
        make_byte_lvalue(sp, &b->item[n], LVALUE_BYTE_BUFFER);
        return;
      }
      default:
        if (is_zero(var)) error("Value being indexed is zero.\n");
        error("Cannot index value of type '%s'.\n", type_name(var->type));
    }
  }
  // A container value on the stack.
  if (c->type == T_MAPPING && !from_end) {
    target = find_for_insert(c->u.map, i, false);
    drop_stack_reference(c);
    free_svalue(i);
    sp = i;
    make_lvalue(sp, target);
    return;
  }
  if (c->type == T_STRING) error("Illegal to make char lvalue from assigned string\n");
  if (c->type != T_ARRAY && c->type != T_BUFFER) {
    if (is_zero(c)) error("Value being indexed is zero.\n");
    error("Cannot index value of type '%s'.\n", type_name(c->type));
  }
  if (i->type != T_INT) error("Illegal type of index\n");
  int64_t n = i->u.number;
  if (c->type == T_ARRAY) {
    array_t *a = c->u.arr;
    if (from_end) n = static_cast<int64_t>(a->size) - n;
    if (n < 0 || n >= a->size) error("Array index out of bounds.\n");
    drop_stack_reference(c);
    sp = i;
    make_lvalue(sp, &a->item[n]);
  } else {
    buffer_t *b = c->u.buf;
    if (from_end) n = static_cast<int64_t>(b->size) - n;
    if (n < 0 || n >= b->size) error("Buffer index out of bounds.\n");
    drop_stack_reference(c);
    sp = i;
    make_byte_lvalue(sp, &b->item[n], LVALUE_BYTE_BUFFER);
  }
}

class_t *class_operand(svalue *v) {
  svalue *c = v->type == T_LVALUE ? v->u.lvalue : v;
  if (c->type != T_CLASS) error("Tried to take a member of something that isn't a class.\n");
  return c->u.cls;
}

void do_member(int i) {
  class_t *c = class_operand(sp);
  if (static_cast<uint32_t>(i) >= c->size) error("Class has no corresponding member.\n");
  svalue result;
  assign_svalue_no_free(&result, &c->item[i]);
  fix_destructed(&result);
  free_svalue(sp);
  *sp = result;
}

void do_member_lvalue(int i) {
  class_t *c = class_operand(sp);
  if (static_cast<uint32_t>(i) >= c->size) error("Class has no corresponding member.\n");
  if (sp->type == T_CLASS) drop_stack_reference(sp);
  make_lvalue(sp, &c->item[i]);
}

// s e lv -> range lvalue.  `code`: 0x10 first index from the end, 0x01
// second index from the end.
void push_lvalue_range(int code) {
  if (sp->type != T_LVALUE) error("Range lvalue on illegal type\n");
  svalue *owner = sp->u.lvalue;
  int64_t size;
  switch (owner->type) {
    case T_STRING:
      unlink_string_svalue(owner);
      size = static_cast<int64_t>(svalue_strlen(owner));
      break;
    case T_ARRAY:
      size = owner->u.arr->size;
      break;
    case T_BUFFER:
      size = owner->u.buf->size;
      break;
    default:
      error("Range lvalue on illegal type\n");
  }
  svalue *e = sp - 1, *s = sp - 2;
  if (e->type != T_INT) error("Illegal 2nd index type to range lvalue\n");
  int64_t i2 = (code & 0x01) ? size - e->u.number : e->u.number;
  if (i2 < -1 || i2 >= size)
    error("The 2nd index to range lvalue must be >= -1 and < sizeof(indexed value)\n");
  if (s->type != T_INT) error("Illegal 1st index type to range lvalue\n");
  int64_t i1 = (code & 0x10) ? size - s->u.number : s->u.number;
  if (i1 < 0 || i1 > size)
    error("The 1st index to range lvalue must be >= 0 and <= sizeof(indexed value)\n");
  global_lvalue_range.size = static_cast<int32_t>(size);
  global_lvalue_range.index1 = static_cast<int32_t>(i1);
  global_lvalue_range.index2 = static_cast<int32_t>(i2 + 1);
  global_lvalue_range.owner = owner;
  sp = s;
  *sp = global_lvalue_range_sv;
}

// Replaces the recorded range of the owner by `v` (read, not consumed).
void assign_range(const svalue *v) {
  svalue *owner = global_lvalue_range.owner;
  if (!owner) error("Range lvalue on illegal type\n");
  int64_t i1 = global_lvalue_range.index1, i2 = global_lvalue_range.index2;
  switch (owner->type) {
    case T_ARRAY: {
      if (v->type != T_ARRAY) error("Illegal rhs to array range lvalue\n");
      array_t *a = owner->u.arr, *r = v->u.arr;
      int64_t size = a->size;
      if (i2 > size) i2 = size;  // the owner shrank meanwhile
      if (i1 > i2) i1 = i2;
      array_t *n = allocate_array(i1 + r->size + (size - i2));
      int64_t k = 0;
      for (int64_t j = 0; j < i1; j++) assign_svalue_no_free(&n->item[k++], &a->item[j]);
      for (uint32_t j = 0; j < r->size; j++) {
        free_svalue(&n->item[k]);
        assign_svalue_no_free(&n->item[k++], &r->item[j]);
      }
      for (int64_t j = i2; j < size; j++) assign_svalue_no_free(&n->item[k++], &a->item[j]);
      free_array(a);
      owner->u.arr = n;
      break;
    }
    case T_STRING: {
      if (v->type != T_STRING) error("Illegal rhs to string range lvalue.\n");
      int64_t size = static_cast<int64_t>(svalue_strlen(owner));
      if (i2 > size) i2 = size;
      if (i1 > i2) i1 = i2;
      size_t rlen = svalue_strlen(v);
      if (static_cast<int64_t>(rlen) == i2 - i1 && owner->subtype == STRING_MALLOC &&
          COUNTED_REFS(owner->u.string) == 1) {
        std::memmove(owner->u.string + i1, v->u.string, rlen);
        break;
      }
      size_t total = static_cast<size_t>(i1) + rlen + static_cast<size_t>(size - i2);
      char *n = int_new_string(total);
      std::memcpy(n, owner->u.string, static_cast<size_t>(i1));
      std::memcpy(n + i1, v->u.string, rlen);
      std::memcpy(n + i1 + rlen, owner->u.string + i2, static_cast<size_t>(size - i2));
      n[total] = 0;
      free_string_svalue(owner);
      owner->subtype = STRING_MALLOC;
      owner->u.string = n;
      break;
    }
    case T_BUFFER: {
      if (v->type != T_BUFFER) error("Illegal rhs to buffer range lvalue.\n");
      buffer_t *b = owner->u.buf, *r = v->u.buf;
      int64_t size = b->size;
      if (i2 > size) i2 = size;
      if (i1 > i2) i1 = i2;
      if (r->size == i2 - i1) {
        std::memmove(b->item + i1, r->item, r->size);
        break;
      }
      buffer_t *n = allocate_buffer(i1 + r->size + (size - i2));
      std::memcpy(n->item, b->item, static_cast<size_t>(i1));
      std::memcpy(n->item + i1, r->item, r->size);
      std::memcpy(n->item + i1 + r->size, b->item + i2, static_cast<size_t>(size - i2));
      free_buffer(b);
      owner->u.buf = n;
      break;
    }
    default:
      error("Range lvalue on illegal type\n");
  }
}

void assign_byte(const svalue *lv, const svalue *v) {
  if (v->type != T_INT) error("Illegal rhs to char lvalue\n");
  unsigned char c = static_cast<unsigned char>(v->u.number);
  if (lv->subtype == LVALUE_BYTE_STRING && c == 0) error("Strings cannot contain 0 bytes.\n");
  *lv->u.lvalue_byte = c;
}

// v lv -> v (keep) or v lv -> (void).  With `move` the value moves into
// the target; a T_INVALID value (an unmatched sscanf slot) is dropped.
void do_assign(bool keep) {
  svalue *lv = sp, *v = sp - 1;
  switch (lv->type) {
    case T_LVALUE: {
      svalue *t = lv->u.lvalue;
      if (keep) {
        assign_svalue(t, v);
        sp = v;
        return;
      }
      sp = v - 1;
      if (v->type == T_INVALID) return;
      svalue old = *t;
      *t = *v;
      free_svalue(&old);
      return;
    }
    case T_LVALUE_BYTE:
      if (!keep && v->type == T_INVALID) {
        sp = v - 1;
        return;
      }
      assign_byte(lv, v);
      break;
    case T_LVALUE_RANGE:
      if (!keep && v->type == T_INVALID) {
        sp = v - 1;
        return;
      }
      assign_range(v);
      break;
    default:
      error("Illegal lvalue\n");
  }
  sp = v;
  if (!keep) pop_stack();
}

// The increment family.  `delta` +1 or -1; `result`: 0 none, 1 new, 2 old.
void do_incdec(int delta, int result) {
  const char *msg = delta > 0 ? "++ of non-numeric argument\n" : "-- of non-numeric argument\n";
  svalue *lv = sp;
  svalue out;
  if (lv->type == T_LVALUE) {
    svalue *t = lv->u.lvalue;
    if (t->type == T_INT) {
      int32_t old = t->u.number;
      int32_t now = marl_arith::add(old, delta);
      set_int(t, now);
      out = make_number(result == 2 ? old : now);
    } else if (t->type == T_FLOAT) {
      float old = t->u.real;
      t->u.real = old + static_cast<float>(delta);
      out = make_real(result == 2 ? old : t->u.real);
    } else {
      error("%s", msg);
    }
  } else if (lv->type == T_LVALUE_BYTE) {
    unsigned char old = *lv->u.lvalue_byte;
    unsigned char now = static_cast<unsigned char>(old + delta);
    if (lv->subtype == LVALUE_BYTE_STRING && now == 0) error("Strings cannot contain 0 bytes.\n");
    *lv->u.lvalue_byte = now;
    out = make_number(result == 2 ? old : now);
  } else {
    error("%s", msg);
  }
  if (result)
    *sp = out;
  else
    sp--;
}

// ---- loops ----

bool loop_lt_slow(svalue *a, svalue *b) {
  clear_if_destructed(a);
  clear_if_destructed(b);
  if (a->type == T_INT && b->type == T_INT) return a->u.number < b->u.number;
  if (a->type == T_STRING) {
    if (b->type != T_STRING) error("2nd argument to < is not string when the 1st is.\n");
    return std::strcmp(a->u.string, b->u.string) < 0;
  }
  if (a->type == T_INT || a->type == T_FLOAT) {
    if (b->type != T_INT && b->type != T_FLOAT) error("2nd argument to < is not numeric when the 1st is.\n");
    float x = a->type == T_INT ? static_cast<float>(a->u.number) : a->u.real;
    float y = b->type == T_INT ? static_cast<float>(b->u.number) : b->u.real;
    return x < y;
  }
  error("Bad 1st argument to <.\n");
}

// ---- foreach ----

// Loop state: [container][cursor][lvalue], or for the two-variable mapping
// form [mapping][keys][cursor][key lvalue][value lvalue].  The cursor is a
// T_INT slot whose pointer is the next element and whose spare word counts
// the elements left (32 bits wide).
inline void push_cursor(void *next, uint32_t left) {
  svalue *s = push_slot();
  s->type = T_INT;
  s->subtype = 0;
  s->extra = left;
  s->u.ptr = next;
}

void foreach_start(uint8_t flags, svalue *lv1, svalue *lv2) {
  check_stack_room(4);
  if (flags & FOREACH_MAPPING) {
    if (sp->type != T_MAPPING) bad_argument(sp, T_MAPPING, 2, F_FOREACH);
    array_t *keys = mapping_indices(sp->u.map);
    push_refed_array(keys);
    push_cursor(keys->item, keys->size);
    make_lvalue(push_slot(), lv1);
    make_lvalue(push_slot(), lv2);
    return;
  }
  switch (sp->type) {
    case T_MAPPING: {
      // One variable over a mapping: its keys.
      array_t *keys = mapping_indices(sp->u.map);
      free_svalue(sp);
      sp->type = T_ARRAY;
      sp->subtype = 0;
      sp->u.arr = keys;
      [[fallthrough]];
    }
    case T_ARRAY:
      push_cursor(sp->u.arr->item, sp->u.arr->size);
      break;
    case T_STRING:
      push_cursor(sp->u.string, static_cast<uint32_t>(svalue_strlen(sp)));
      break;
    default:
      bad_argument(sp, T_ARRAY, 2, F_FOREACH);
  }
  make_lvalue(push_slot(), lv1);
}

// Assigns the next element; when none is left, ends the loop as
// exit_foreach does (the code after a loop that runs out has no
// exit_foreach: only break and return leave with the state still there) and
// returns false.
bool foreach_next() {
  if (sp[-1].type == T_LVALUE) {
    svalue *cursor = sp - 2;
    if (cursor->extra == 0) {
      pop_n_elems(5);
      return false;
    }
    cursor->extra--;
    svalue *key = static_cast<svalue *>(cursor->u.ptr);
    cursor->u.ptr = key + 1;
    mapping_t *m = sp[-4].u.map;
    assign_svalue(sp[-1].u.lvalue, key);
    svalue k = *key;  // find_in_mapping may normalise its key in place
    const svalue *val = find_in_mapping(m, &k);
    assign_svalue(sp->u.lvalue, val);
    fix_destructed(sp->u.lvalue);
    return true;
  }
  svalue *cursor = sp - 1;
  if (cursor->extra == 0) {
    pop_n_elems(3);
    return false;
  }
  cursor->extra--;
  svalue *target = sp->u.lvalue;
  if (sp[-2].type == T_STRING) {
    unsigned char *p = static_cast<unsigned char *>(cursor->u.ptr);
    cursor->u.ptr = p + 1;
    svalue n = make_number(*p);
    assign_svalue(target, &n);
  } else {
    svalue *e = static_cast<svalue *>(cursor->u.ptr);
    cursor->u.ptr = e + 1;
    assign_svalue(target, e);
    fix_destructed(target);
  }
  return true;
}

void expand_varargs(int depth) {
  svalue *at = sp - depth;
  if (at->type != T_ARRAY) error("Item being expanded with ... is not an array\n");
  array_t *a = at->u.arr;
  int n = static_cast<int>(a->size);
  if (n > 0) check_stack_room(n - 1);
  // Move the values above it out of the way, then spread the elements.
  std::memmove(static_cast<void *>(at + n), at + 1, sizeof(svalue) * static_cast<size_t>(depth));
  if (a->ref == 1) {
    std::memcpy(static_cast<void *>(at), a->item, sizeof(svalue) * static_cast<size_t>(n));
    free_empty_array(a);
  } else {
    for (int i = 0; i < n; i++) assign_svalue_no_free(at + i, &a->item[i]);
    free_array(a);
  }
  sp += n - 1;
  num_varargs += n - 1;
}

// String `idx` of the running program (borrowed), or null when it has
// none of that index.
inline char *running_string(int idx) {
  if (static_cast<unsigned>(idx) >= static_cast<unsigned>(current_prog->num_strings)) return nullptr;
  return string_of_id(section<uint32_t>(current_prog, current_prog->strings)[idx]);
}

void push_program_string(int idx) {
  char *s = program_string(current_prog, idx);
  if (!s) error("Bad string index %d.\n", idx);
  push_shared_string(s);
}

// A push item that is an integer local, a local holding a counted record
// other than an object (arrays, mappings, function values...: one more
// reference) or a number: stores the value it pushes in `*out` (a free slot
// above the top); false, storing nothing, for every other item (the caller
// takes the general way).
[[gnu::always_inline]] inline bool simple_push_item(int item, const svalue *frame, svalue *out) {
  if (item >= PUSH_LOCAL) {
    const svalue *v = frame + (item & PUSH_MASK);
    if (__builtin_expect(v->type != T_INT, 0)) {
      if (!(v->type & (T_REFED & ~T_OBJECT))) return false;
      *out = *v;
      uint32_t &ref = ref_count_of(out);
      if (ref) ref++;
      return true;
    }
    *out = *v;
    return true;
  }
  if (__builtin_expect((item & PUSH_WHAT) != PUSH_NUMBER, 0)) return false;
  set_int(out, item & PUSH_MASK);
  return true;
}

// One item of the push instruction that is not a plain number or an
// integer local.
void push_item(int item) {
  int v = item & PUSH_MASK;
  switch (item & PUSH_WHAT) {
    case PUSH_STRING:
      push_program_string(v);
      break;
    case PUSH_NUMBER:
      push_number(v);
      break;
    case PUSH_GLOBAL:
      push_variable(global_variable(v));
      break;
    default:
      push_variable(fp + v);
      break;
  }
}

void aggregate(int n) {
  array_t *a = allocate_empty_array(n);
  sp -= n;
  std::memcpy(static_cast<void *>(a->item), sp + 1, sizeof(svalue) * static_cast<size_t>(n));
  push_refed_array(a);
}

void aggregate_assoc(int n) {
  mapping_t *m = load_mapping_from_aggregate(sp - n + 1, n);
  pop_n_elems(n);
  push_refed_mapping(m);
}

void new_class(int k, bool from_stack) {
  if (k >= current_prog->num_classes) error("Bad class number %d.\n", k);
  uint32_t n = program_classes(current_prog)[k].size;
  push_refed_class(allocate_class(n, from_stack));
}

// Set by a return inside a catch body on its way out of the body's nested
// evaluation; the catch instruction that ran the body takes it up.
bool returning_through_catch = false;

void end_catch() {
  free_svalue(&catch_value);
  catch_value = const0;
  pop_control_stack();
  push_number(0);
}

[[noreturn]] void not_available(int op) {
  error("Instruction %s is not available in this driver yet.\n", get_f_name(op));
}

[[noreturn]] void eval_too_long() {
  debug_message("object /%s: eval_cost too big %d\n", current_object ? current_object->name : "", max_cost);
  eval_cost = max_cost;
  max_eval_error = 1;
  error("Too long evaluation. Execution aborted.\n");
}

inline int32_t elapsed_us(int32_t s, int32_t us) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return marl_arith::add(marl_arith::mul(marl_arith::sub(static_cast<int32_t>(tv.tv_sec), s), 1000000),
                         marl_arith::sub(static_cast<int32_t>(tv.tv_usec), us));
}

}  // namespace

void eval_instruction(const unsigned char *start) {
  static void *table[256];
  if (__builtin_expect(!table[0], 0)) {
    for (int i = 0; i < 256; i++) table[i] = &&L_BAD;
    for (int i = EFUN_BASE; i <= ONE_BYTE_EFUN_LAST; i++) table[i] = &&L_EFUN_SINGLE;
#define INSTR(ident, code, name, listed, operands, tmpl) table[code] = &&L_##ident;
#include "interpreter/opcodes.def"
#undef INSTR
  }

  csp->framekind |= CALL_FRAME_TO_NATIVE;
  // Both shadow the globals; see the note at the top.
  const unsigned char *pc = start;
  svalue *sp = ::sp;
  svalue *fp = ::fp;  // a copy: the loop writes both where it moves the frame
  size_t op;  // the table index as it is: no sign extension or copy
  const unsigned char *at;  // the position a fused loop condition reports

// Anything that may look at the value stack or the position, or raise,
// runs with the global stack pointer and position up to date, and the loop
// takes the stack pointer and frame back afterwards.
#define SLOW(...)    \
  do {               \
    ::sp = sp;       \
    ::pc = pc;       \
    __VA_ARGS__;     \
    sp = ::sp;       \
    fp = ::fp;       \
  } while (0)
// One unit of the budget per instruction; L_EVAL_SPENT when it is spent.
// On x86-64 the charge is one read-modify-write instruction and the jump
// on its flags (the compiler makes four instructions of `--eval_cost <=
// 0`): it runs for every instruction.  A SIGUSR2 store of 1 between two
// charges is seen by the next one either way.
#if defined(__x86_64__)
#define CHARGE()                                                                       \
  asm goto("subl $1, %0\n\tjle %l[L_EVAL_SPENT]" : "+m"(eval_cost) : : "cc" : L_EVAL_SPENT)
#else
#define CHARGE()                                                   \
  do {                                                             \
    if (__builtin_expect(--eval_cost <= 0, 0)) goto L_EVAL_SPENT;  \
  } while (0)
#endif
// SLOW with the position `p` stored instead of the loop's own.
#define SLOW_AT(p, ...) \
  do {                  \
    ::sp = sp;          \
    ::pc = (p);         \
    __VA_ARGS__;        \
    sp = ::sp;          \
    fp = ::fp;          \
  } while (0)
#define DISPATCH()                                  \
  do {                                              \
    op = *pc++;                                     \
    CHARGE();                                       \
    goto *table[op];                                \
  } while (0)
// Room for k more values, else the uncatchable overflow.
#define ROOM(k)                                                  \
  do {                                                           \
    if (__builtin_expect(sp + (k) >= end_of_stack, 0)) {         \
      ::sp = sp;                                                 \
      ::pc = pc;                                                 \
      stack_overflow();                                          \
    }                                                            \
  } while (0)
#define PUSH_INT(n)          \
  do {                       \
    ROOM(1);                 \
    ++sp;                    \
    set_int(sp, (n));        \
  } while (0)
// Releases a value; a counted record or string that keeps other
// references only loses one (what free_svalue would do), without the call.
// One mask test lets the values that hold nothing through (numbers, floats).
#define FREE(v)                                                              \
  do {                                                                       \
    svalue *fv_ = (v);                                                       \
    if (!(fv_->type & (T_REFED | T_STRING | T_ERROR_HANDLER))) {             \
    } else if (fv_->type & T_REFED) {                                        \
      uint32_t &ref_ = ref_count_of(fv_);                                    \
      if (ref_ > 1)                                                          \
        ref_--;                                                              \
      else                                                                   \
        SLOW(free_svalue(fv_));                                              \
    } else if (fv_->type == T_STRING) {                                      \
      if (!(fv_->subtype & STRING_COUNTED) ||                                \
          !release_string_if_not_last(fv_->u.string))                        \
        SLOW(free_svalue(fv_));                                              \
    } else if (fv_->type & T_ERROR_HANDLER) {                                \
      SLOW(free_svalue(fv_));                                                \
    }                                                                        \
  } while (0)
// Pushes string `idx` of the running program (room checked by the caller)
// as push_program_string does; an index the program lacks goes there for
// its error.
#define PUSH_PROGRAM_STRING(idx)                                   \
  do {                                                             \
    int i_ = (idx);                                                \
    char *s_ = running_string(i_);                                 \
    if (__builtin_expect(s_ != nullptr, 1)) {                      \
      ++sp;                                                        \
      sp->type = T_STRING;                                         \
      sp->subtype = STRING_SHARED;                                 \
      sp->extra = 0;                                               \
      sp->u.string = ref_string(s_);                               \
    } else {                                                       \
      SLOW(push_program_string(i_));                               \
    }                                                              \
  } while (0)
#define BOTH_INT() (sp->type == T_INT && sp[-1].type == T_INT)
// Pushes a copy of a variable: the read rule for destructed objects.
#define PUSH_VARIABLE(var)                                            \
  do {                                                                \
    svalue *v_ = (var);                                               \
    ROOM(1);                                                          \
    if (v_->type == T_INT) {                                          \
      *++sp = *v_;                                                    \
    } else if (v_->type == T_OBJECT && object_is_destructed(v_->u.ob)) { \
      SLOW(free_svalue(v_));                                          \
      *v_ = const0;                                                   \
      *++sp = const0;                                                 \
    } else if (v_->type & T_REFED) {                                  \
      *++sp = *v_;                                                    \
      uint32_t &ref_ = ref_count_of(sp);                              \
      if (ref_) ref_++;                                               \
    } else {                                                          \
      ++sp;                                                           \
      assign_svalue_no_free(sp, v_);                                  \
    }                                                                 \
  } while (0)

  DISPATCH();

L_BAD:
  SLOW(error("Illegal instruction %d.\n", static_cast<int>(op)));

L_EVAL_SPENT:
  ::sp = sp;
  ::pc = pc;
  eval_too_long();

L_POP:
  FREE(sp);
  sp--;
  DISPATCH();

L_PUSH: {
  int n = *pc++;
  ROOM(n);
  if (n == 2) {
    // The most common push (`n - 1`, `i < n`, `a + b`, `f, x`): two items
    // that are integer locals, numbers or locals holding records, stored
    // without the item loop; the loop takes what is left.
    if (simple_push_item(pc[0], fp, sp + 1)) {
      if (simple_push_item(pc[1], fp, sp + 2)) {
        sp += 2;
        pc += 2;
        DISPATCH();
      }
      sp++;
      pc++;
      n = 1;
    }
  }
  const unsigned char *end = pc + n;
  // Integer locals and small numbers, the common items, are stored whole;
  // the room for all items is checked above.
  while (pc != end) {
    int item = *pc++;
    if (item >= PUSH_LOCAL) {
      svalue *v = fp + (item & PUSH_MASK);
      if (__builtin_expect(v->type == T_INT, 1)) {
        *++sp = *v;
      } else if (v->type == T_OBJECT && object_is_destructed(v->u.ob)) {
        SLOW(free_svalue(v));
        *v = const0;
        *++sp = const0;
      } else if (v->type & T_REFED) {
        *++sp = *v;
        uint32_t &ref_ = ref_count_of(sp);
        if (ref_) ref_++;
      } else {
        ++sp;
        SLOW(assign_svalue_no_free(::sp, v));
      }
    } else if ((item & PUSH_WHAT) == PUSH_NUMBER) {
      set_int(++sp, item & PUSH_MASK);
    } else if ((item & PUSH_WHAT) == PUSH_STRING) {
      PUSH_PROGRAM_STRING(item & PUSH_MASK);
    } else {
      SLOW(push_item(item));
    }
  }
  DISPATCH();
}

L_EFUN0:
  SLOW(dispatch_efun(EFUN_PREFIX_BASE + *pc++, 0, 0));
  DISPATCH();
L_EFUN1:
  SLOW(dispatch_efun(EFUN_PREFIX_BASE + *pc++, 1, 1));
  DISPATCH();
L_EFUN2:
  SLOW(dispatch_efun(EFUN_PREFIX_BASE + *pc++, 2, 2));
  DISPATCH();
L_EFUN3:
  SLOW(dispatch_efun(EFUN_PREFIX_BASE + *pc++, 3, 3));
  DISPATCH();
L_EFUNV: {
  int n = pc[0] + num_varargs;
  int code = EFUN_PREFIX_BASE + pc[1];
  num_varargs = 0;
  pc += 2;
  if (code <= EF_evaluate) {
    // call_other of an object (or an object's name) and a function name,
    // and evaluate of a local or functional pointer, run in this loop: the
    // frame is set up as the efun would, and the return finishes what the
    // efun would do after it.
    svalue *args = sp - n + 1;
    if (code == EF_evaluate && n >= 1 && args[0].type == T_FUNCTION && current_object &&
        !object_is_destructed(current_object) &&
        ((args[0].u.fp->kind & FUNP_KIND_MASK) == FUNP_FUNCTIONAL ||
         (args[0].u.fp->kind & FUNP_KIND_MASK) == (FUNP_LOCAL & FUNP_KIND_MASK))) {
      // The common shapes (no bound arguments, as many arguments as
      // parameters, a local function defined in the owner's own program,
      // room for both frames and the locals) are set up here: the fake
      // frame and the function's frame are written at once, from values in
      // registers.  Every other shape, and every one that raises, goes to
      // start_function_pointer_call, which does the same step by step.
      funptr_t *f = args[0].u.fp;
      object_t *owner = f->owner;
      int argc = n - 1;
      const unsigned char *code = nullptr;
      int num_local = 0;
      int32_t table_index = 0;  // a local function's, in its frame
      if (!f->args && csp + 1 < csp_limit && !(owner->flags & (O_DESTRUCTED | O_SWAPPED))) {
        if ((f->kind & FUNP_KIND_MASK) == FUNP_FUNCTIONAL) {
          if (argc == f->num_arg) {
            code = program_code(f->prog) + f->address;
            num_local = f->num_local;
          }
        } else {
          program_t *prog = owner->prog;
          if (f->index < prog->num_runtime_functions && prog->code_size) {
            const call_slot *cs = call_target(prog, f->index);
            if (!(cs->flags & (FUNC_UNDEFINED | FUNC_INHERITED | FUNC_TRUE_VARARGS)) && cs->num_arg == argc) {
              code = cs->code;
              num_local = cs->num_local;
              table_index = cs->f_index;
            }
          }
        }
      }
      if (__builtin_expect(!code || sp + 1 + num_local >= end_of_stack, 0)) {
        ::pc = pc;  // the return address
        const unsigned char *entry;
        SLOW(entry = start_function_pointer_call(f, argc));
        pc = entry;
        DISPATCH();
      }
      // The call's own reference goes below the arguments: the code being
      // run stays alive even if the call drops every other one.
      // (No loop: for a handful of values the compiler makes it a memmove;
      // one argument, the common case, is tested first.)
      if (argc == 1) {
        args[2] = args[1];
      } else if (argc == 2) {
        args[3] = args[2];
        args[2] = args[1];
      } else if (argc == 3) {
        args[4] = args[3];
        args[3] = args[2];
        args[2] = args[1];
      } else if (argc > 3) {
        std::memmove(static_cast<void *>(args + 2), args + 1, sizeof(svalue) * static_cast<size_t>(argc));
      }
      sp++;
      {
        svalue self{};
        self.type = T_FUNCTION;
        self.u.fp = f;
        args[1] = self;
        f->ref++;
      }
      // The fake frame holds the caller's state and makes the owner current
      // (origin "function pointer"); the function's frame above it holds the
      // state the fake frame set up.
      control_frame *fake = csp + 1;
      control_frame *fr = csp + 2;
      csp = fr;
      save_state_in_frame(fake, CALL_FRAME_FAKE | CALL_FRAME_NEW_OBJECT, pc, fp);
      fake->funp = f;
      fr->caller_type = ORIGIN_FUNCTION_POINTER;
      fr->ob = owner;
      fr->prev_ob = current_object;
      fr->prog = &fake_pointer_program;
      fr->num_local_variables = argc + num_local;
      fr->pc = fake_pointer_code;
      fr->fp = fp;
      fr->function_index_offset = function_index_offset;
      fr->variable_index_offset = variable_index_offset;
      previous_ob = current_object;
      current_object = owner;
      if ((f->kind & FUNP_KIND_MASK) == FUNP_FUNCTIONAL) {
        fr->framekind = CALL_FRAME_POINTER | CALL_FRAME_FINISH_EVALUATE;
        fr->table_index = 0;
        fr->funp = f;
        current_prog = f->prog;
        caller_type = ORIGIN_FUNCTIONAL;
        function_index_offset = f->function_index_offset;
        variable_index_offset = f->variable_index_offset;
      } else {
        fr->framekind = CALL_FRAME_FUNCTION | CALL_FRAME_FINISH_EVALUATE;
        fr->table_index = table_index;
        fr->funp = nullptr;
        current_prog = owner->prog;
        caller_type = ORIGIN_LOCAL;
        function_index_offset = variable_index_offset = 0;
      }
      for (int i = num_local; i > 0; i--) *++sp = const0u;
      fp = sp - (argc + num_local) + 1;
      ::fp = fp;
      pc = code;
      DISPATCH();
    }
    if (code == EF_call_other && n >= 2 && args[1].type == T_STRING && current_object &&
        !object_is_destructed(current_object) &&
        (args[0].type == T_OBJECT ? !object_is_destructed(args[0].u.ob) : args[0].type == T_STRING)) {
      ::pc = pc;  // the return address
      object_t *target;
      if (args[0].type == T_OBJECT)
        target = args[0].u.ob;
      else
        SLOW(target = call_other_named_target(&args[0]));
      const unsigned char *entry;
      call_origin = ORIGIN_CALL_OTHER;
      SLOW(entry = start_apply(args[1].u.string, target, n - 2, CALL_FRAME_FINISH_CALL_OTHER));
      if (entry) {
        pc = entry;
        DISPATCH();
      }
      // No such function: the arguments are gone, [target][name] are left.
      SLOW(pop_2_elems(); push_undefined());
      DISPATCH();
    }
  }
  SLOW(dispatch_efun(code, n, instrs[code].min_arg));
  DISPATCH();
}
L_EFUN_SINGLE:
  SLOW(dispatch_efun(op, 1, 1));
  DISPATCH();

L_NUMBER:
  PUSH_INT(load_i32(pc));
  pc += 4;
  DISPATCH();
L_REAL: {
  float f;
  std::memcpy(&f, pc, 4);
  pc += 4;
  ROOM(1);
  *++sp = make_real(f);
  DISPATCH();
}
L_BYTE:
  PUSH_INT(*pc++);
  DISPATCH();
L_NBYTE:
  PUSH_INT(-static_cast<int32_t>(*pc++));
  DISPATCH();
L_STRING: {
  int idx = load_u16(pc);
  pc += 2;
  ROOM(1);
  PUSH_PROGRAM_STRING(idx);
  DISPATCH();
}
L_SHORT_STRING:
  ROOM(1);
  PUSH_PROGRAM_STRING(*pc++);
  DISPATCH();
L_CONST0:
  PUSH_INT(0);
  DISPATCH();
L_CONST1:
  PUSH_INT(1);
  DISPATCH();

L_AGGREGATE: {
  int n = load_u16(pc) + num_varargs;
  num_varargs = 0;
  pc += 2;
  SLOW(aggregate(n));
  DISPATCH();
}
L_AGGREGATE_ASSOC: {
  int n = load_u16(pc) + num_varargs;
  num_varargs = 0;
  pc += 2;
  SLOW(aggregate_assoc(n));
  DISPATCH();
}

L_BRANCH_WHEN_ZERO:
  if (sp->type == T_INT) {
    int z = sp->u.number == 0;
    sp--;
    pc += z ? load_u16(pc) : 2;
  } else {
    FREE(sp);
    sp--;
    pc += 2;
  }
  DISPATCH();
L_BRANCH_WHEN_NON_ZERO:
  if (sp->type == T_INT) {
    int z = sp->u.number == 0;
    sp--;
    pc += z ? 2 : load_u16(pc);
  } else {
    FREE(sp);
    sp--;
    pc += load_u16(pc);
  }
  DISPATCH();
L_BRANCH:
  pc += load_u16(pc);
  DISPATCH();
L_BBRANCH_WHEN_ZERO:
  if (sp->type == T_INT) {
    int z = sp->u.number == 0;
    sp--;
    if (z)
      pc -= load_u16(pc);
    else
      pc += 2;
  } else {
    FREE(sp);
    sp--;
    pc += 2;
  }
  DISPATCH();
L_BBRANCH_WHEN_NON_ZERO:
  if (sp->type == T_INT) {
    int z = sp->u.number == 0;
    sp--;
    if (z)
      pc += 2;
    else
      pc -= load_u16(pc);
  } else {
    FREE(sp);
    sp--;
    pc -= load_u16(pc);
  }
  DISPATCH();
L_BBRANCH:
  pc -= load_u16(pc);
  DISPATCH();

#define INT_BRANCH(cmp, slow, forward)            \
  {                                               \
    bool taken;                                   \
    if (BOTH_INT()) {                             \
      taken = sp[-1].u.number cmp sp->u.number;   \
      sp -= 2;                                    \
    } else {                                      \
      SLOW(taken = slow);                         \
    }                                             \
    if (!taken)                                   \
      pc += 2;                                    \
    else if (forward)                             \
      pc += load_u16(pc);                         \
    else                                          \
      pc -= load_u16(pc);                         \
    DISPATCH();                                   \
  }
L_BRANCH_NE:
  INT_BRANCH(!=, !pop_eq(), true)
L_BRANCH_GE:
  INT_BRANCH(>=, pop_ge(), true)
L_BRANCH_LE:
  INT_BRANCH(<=, pop_le(), true)
L_BRANCH_EQ:
  INT_BRANCH(==, pop_eq(), true)
L_BBRANCH_LT:
  INT_BRANCH(<, pop_lt(), false)

L_FOREACH: {
  uint8_t flags = pc[0];
  svalue *lv1 = (flags & FOREACH_LEFT_GLOBAL) ? global_variable(pc[1]) : fp + pc[1];
  svalue *lv2 = nullptr;
  if (flags & FOREACH_MAPPING) {
    lv2 = (flags & FOREACH_RIGHT_GLOBAL) ? global_variable(pc[2]) : fp + pc[2];
    pc += 3;
  } else {
    pc += 2;
  }
  SLOW(foreach_start(flags, lv1, lv2));
  DISPATCH();
}
L_NEXT_FOREACH: {
  bool more;
  SLOW(more = foreach_next());
  if (more)
    pc -= load_u16(pc);
  else
    pc += 2;
  DISPATCH();
}
L_EXIT_FOREACH:
  SLOW(pop_n_elems(::sp[-1].type == T_LVALUE ? 5 : 3));
  DISPATCH();

// Entered from loop_incr too, with `at` that instruction's position: an
// error in the condition is reported there, as part of loop_incr.
L_LOOP_COND_LOCAL:
  at = pc;
L_LOOP_COND_LOCAL_AT: {
  svalue *a = fp + pc[0], *b = fp + pc[1];
  bool lt;
  if (a->type == T_INT && b->type == T_INT)
    lt = a->u.number < b->u.number;
  else
    SLOW_AT(at, lt = loop_lt_slow(a, b));
  if (lt)
    pc = pc + 2 - load_u16(pc + 2);
  else
    pc += 4;
  DISPATCH();
}
L_LOOP_COND_NUMBER:
  at = pc;
L_LOOP_COND_NUMBER_AT: {
  svalue *a = fp + pc[0];
  int32_t n = load_i32(pc + 1);
  bool lt;
  if (a->type == T_INT)
    lt = a->u.number < n;
  else if (a->type == T_FLOAT)
    lt = a->u.real < static_cast<float>(n);
  else
    SLOW_AT(at, error("Right side of < is a number, left side is not.\n"));
  if (lt)
    pc = pc + 5 - load_u16(pc + 5);
  else
    pc += 7;
  DISPATCH();
}
L_LOOP_INCR: {
  svalue *a = fp + *pc++;
  if (a->type == T_INT)
    set_int(a, marl_arith::inc(a->u.number));
  else if (a->type == T_FLOAT)
    a->u.real += 1.0f;
  else
    SLOW(error("++ of non-numeric argument\n"));
  // The loop condition that follows is part of this instruction: no cost,
  // and its errors are reported at this instruction's position.
  op = *pc;
  if (op == F_LOOP_COND_LOCAL) {
    at = pc - 1;
    pc++;
    goto L_LOOP_COND_LOCAL_AT;
  }
  if (op == F_LOOP_COND_NUMBER) {
    at = pc - 1;
    pc++;
    goto L_LOOP_COND_NUMBER_AT;
  }
  DISPATCH();
}
L_WHILE_DEC: {
  svalue *a = fp + pc[0];
  bool nonzero;
  if (a->type == T_INT) {
    nonzero = a->u.number != 0;
    set_int(a, marl_arith::dec(a->u.number));
  } else if (a->type == T_FLOAT) {
    nonzero = marl_arith::float_to_int(a->u.real) != 0;
    a->u.real -= 1.0f;
  } else {
    SLOW(error("-- of non-numeric argument\n"));
  }
  if (nonzero)
    pc = pc + 1 - load_u16(pc + 1);
  else
    pc += 3;
  DISPATCH();
}

L_LOR:
  if (!is_zero(sp)) {
    pc += load_u16(pc);
  } else {
    sp--;
    pc += 2;
  }
  DISPATCH();
L_LAND:
  if (is_zero(sp)) {
    pc += load_u16(pc);
  } else {
    FREE(sp);
    sp--;
    pc += 2;
  }
  DISPATCH();

L_CATCH: {
  const unsigned char *after = pc + load_u16(pc);
  SLOW(do_catch(pc + 2, after));
  if (returning_through_catch) {
    // The body executed a return: the catch is closed and its frame gone;
    // the returned value is on top.  Finish the function's return here (and
    // again in each enclosing catch, if there are several).
    returning_through_catch = false;
    goto L_RETURN;
  }
  pc = after;
  DISPATCH();
}
L_END_CATCH:
  ::sp = sp;
  end_catch();
  return;

L_TIME_EXPRESSION: {
  timeval tv;
  gettimeofday(&tv, nullptr);
  ROOM(2);
  ++sp;
  set_int(sp, static_cast<int32_t>(tv.tv_sec));
  ++sp;
  set_int(sp, static_cast<int32_t>(tv.tv_usec));
  DISPATCH();
}
L_END_TIME_EXPRESSION: {
  int32_t t = elapsed_us(sp[-1].u.number, sp->u.number);
  sp--;
  set_int(sp, t);
  DISPATCH();
}

L_SWITCH: {
  uint8_t type = pc[0];
  uint16_t tab = load_u16(pc + 1), end = load_u16(pc + 3), deflt = load_u16(pc + 5);
  const unsigned char *code = program_code(current_prog);
  uint32_t to;
  SLOW(to = do_switch(code, type, tab, end, deflt));
  pc = code + to;
  DISPATCH();
}

L_CALL: {
  int idx = load_u16(pc) + function_index_offset;
  int n = pc[2];
  if (__builtin_expect(num_varargs != 0, 0)) {
    n += num_varargs;
    num_varargs = 0;
  }
  pc += 3;
  program_t *prog = current_object->prog;
  const call_slot *cs = call_target(prog, idx);
  if (__builtin_expect(cs->flags & (FUNC_UNDEFINED | FUNC_INHERITED | FUNC_TRUE_VARARGS), 0)) {
    ::pc = pc;  // the return address
    ::sp = sp;  // for the errors below
    if (cs->flags & FUNC_UNDEFINED) error("Undefined function: %s\n", function_name(prog, idx));
    push_control_stack(CALL_FRAME_FUNCTION);
    csp->num_local_variables = n;
    current_prog = prog;
    caller_type = ORIGIN_LOCAL;
    const compiler_function_t *cf;
    SLOW(cf = setup_new_frame(idx));
    pc = program_code(current_prog) + cf->address;
    DISPATCH();
  }
  // Defined in the object's own program: the offsets become 0.
  if (__builtin_expect(csp >= csp_limit, 0)) {
    ::sp = sp;
    ::pc = pc;
    too_deep_recursion();
  }
  control_frame *f = ++csp;
  f->framekind = CALL_FRAME_FUNCTION;
  f->caller_type = caller_type;
  f->table_index = cs->f_index;
  f->ob = current_object;
  f->prev_ob = previous_ob;
  f->prog = current_prog;
  f->pc = pc;
  f->fp = fp;
  f->function_index_offset = function_index_offset;
  f->variable_index_offset = variable_index_offset;
  current_prog = prog;
  caller_type = ORIGIN_LOCAL;
  function_index_offset = variable_index_offset = 0;
  if (n == cs->num_arg) {
    // The frame starts at the first argument.
    if (int k = cs->num_local) {
      ROOM(k);
      for (int i = k; i > 0; i--) *++sp = const0u;
    }
    f->num_local_variables = cs->total;
    fp = sp - cs->total + 1;
    ::fp = fp;
  } else {
    f->num_local_variables = n;
    int num_arg = cs->num_arg, num_local = cs->num_local;
    const unsigned char *code = cs->code;
    SLOW(setup_variables(n, num_arg, num_local, false));
    pc = code;
    DISPATCH();
  }
  pc = cs->code;
  DISPATCH();
}
L_CALL_INHERITED: {
  int h = pc[0];
  int k = load_u16(pc + 1);
  int n = pc[3] + num_varargs;
  num_varargs = 0;
  pc += 4;
  ::pc = pc;  // the return address
  const inherit_t &inh = program_inherits(current_prog)[h];
  program_t *ip = inherit_program(&inh);
  const compiler_function_t *cf;
  SLOW(push_control_stack(CALL_FRAME_FUNCTION); csp->num_local_variables = n;
       function_index_offset += inh.function_index_offset; variable_index_offset += inh.variable_index_offset;
       current_prog = ip; caller_type = ORIGIN_LOCAL; cf = setup_inherited_frame(k));
  pc = program_code(current_prog) + cf->address;
  DISPATCH();
}

// Everything from the first local up belongs to the returning function
// (values kept by open catches and time_expression included): it is
// released from the top down and the result takes the first local's slot.
L_RETURN:
  for (svalue *v = sp - 1; v >= fp; v--) FREE(v);
  *fp = *sp;  // the same slot when the function has no arguments or locals
  sp = fp;
  goto L_RETURN_FRAME;
L_RETURN_ZERO:
  while (sp >= fp) {
    FREE(sp);
    sp--;
  }
  *++sp = const0;
L_RETURN_FRAME: {
  uint16_t kind = csp->framekind;
  if (__builtin_expect(kind == CALL_FRAME_FUNCTION, 1)) {
    // Back to a caller in the same object (call, call_inherited, a local
    // function value): current_object and previous_ob are the caller's
    // already, since every change of object pushes a new-object frame.
    control_frame *f = csp--;
    current_prog = f->prog;
    pc = f->pc;
    fp = f->fp;
    ::fp = fp;
    caller_type = f->caller_type;
    function_index_offset = f->function_index_offset;
    variable_index_offset = f->variable_index_offset;
    DISPATCH();
  }
  // (Tested before the catch frame, which never carries the FINISH bits.)
  if (kind & CALL_FRAME_FINISH_EVALUATE) {
    // [f][f's call reference][result] -> [result], with the result in
    // apply_ret_value too (call_function_pointer's).  The fake frame below
    // restores the caller's state, so this frame's own state is skipped;
    // the position and frame go straight into the loop's registers.
    control_frame *f = csp - 1;
    csp -= 2;
    current_object = f->ob;
    previous_ob = f->prev_ob;
    current_prog = f->prog;
    pc = f->pc;  // before FREE, which stores the position
    fp = f->fp;
    ::fp = fp;
    caller_type = f->caller_type;
    function_index_offset = f->function_index_offset;
    variable_index_offset = f->variable_index_offset;
    svalue result = *sp;
    sp -= 2;
    FREE(&apply_ret_value);
    apply_ret_value = result;
    // Both references to f go at once (the call's and the argument's), the
    // argument's last as before.
    funptr_t *called = sp->u.fp;
    if (__builtin_expect(called->ref > 2, 1)) {
      called->ref -= 2;
    } else {
      called->ref--;
      SLOW(free_svalue(::sp));
    }
    if (result.type == T_INT)
      *sp = result;
    else
      SLOW(assign_svalue_no_free(::sp, &apply_ret_value));
    DISPATCH();
  }
  if ((kind & CALL_FRAME_MASK) == CALL_FRAME_CATCH) {
    // A return inside a catch body: close the catch as its normal end would
    // (the catch value goes back to 0), leave this nested evaluation, and let
    // the catch instruction that ran it complete the return.
    free_svalue(&catch_value);
    catch_value = const0;
    pop_control_stack();
    returning_through_catch = true;
    ::sp = sp;
    return;
  }
  pop_control_stack();
  fp = ::fp;
  pc = ::pc;  // before FREE, which stores the position
  if (__builtin_expect(kind & (CALL_FRAME_TO_NATIVE | CALL_FRAME_FINISH_CALL_OTHER), 0)) {
    if (kind & CALL_FRAME_TO_NATIVE) {
      ::sp = sp;
      return;
    }
    // [target][name][result] -> [result]
    svalue result = *sp--;
    FREE(sp);
    sp--;
    FREE(sp);
    *sp = result;
  }
  DISPATCH();
}

#define INT_COMPARE(cmp, slow)                 \
  if (BOTH_INT()) {                            \
    int r = sp[-1].u.number cmp sp->u.number;  \
    sp--;                                      \
    set_int(sp, r);                            \
  } else {                                     \
    SLOW(slow());                              \
  }                                            \
  DISPATCH();
L_EQ:
  INT_COMPARE(==, f_eq)
L_NE:
  INT_COMPARE(!=, f_ne)
L_LE:
  INT_COMPARE(<=, c_le)
L_LT:
  INT_COMPARE(<, c_lt)
L_GE:
  INT_COMPARE(>=, c_ge)
L_GT:
  INT_COMPARE(>, c_gt)

L_INC:
  if (sp->type == T_LVALUE && sp->u.lvalue->type == T_INT) {
    set_int(sp->u.lvalue, marl_arith::inc(sp->u.lvalue->u.number));
    sp--;
  } else {
    SLOW(do_incdec(1, 0));
  }
  DISPATCH();
L_DEC:
  if (sp->type == T_LVALUE && sp->u.lvalue->type == T_INT) {
    set_int(sp->u.lvalue, marl_arith::dec(sp->u.lvalue->u.number));
    sp--;
  } else {
    SLOW(do_incdec(-1, 0));
  }
  DISPATCH();
L_PRE_INC:
  SLOW(do_incdec(1, 1));
  DISPATCH();
L_POST_INC:
  SLOW(do_incdec(1, 2));
  DISPATCH();
L_PRE_DEC:
  SLOW(do_incdec(-1, 1));
  DISPATCH();
L_POST_DEC:
  SLOW(do_incdec(-1, 2));
  DISPATCH();

L_TRANSFER_LOCAL: {
  svalue *v = fp + *pc++;
  ROOM(1);
  ++sp;
  if (v->type == T_OBJECT && object_is_destructed(v->u.ob)) {
    *sp = const0;
    SLOW(free_object(v->u.ob, "Transfer dested object"));
  } else {
    *sp = *v;
  }
  *v = const0;
  DISPATCH();
}
L_LOCAL:
  PUSH_VARIABLE(fp + *pc++);
  DISPATCH();
L_LOCAL_LVALUE:
  ROOM(1);
  make_lvalue(++sp, fp + *pc++);
  DISPATCH();
L_GLOBAL:
  PUSH_VARIABLE(global_variable(*pc++));
  DISPATCH();
L_GLOBAL_LVALUE:
  ROOM(1);
  make_lvalue(++sp, global_variable(*pc++));
  DISPATCH();
L_MEMBER:
  SLOW(do_member(*pc++));
  DISPATCH();
L_MEMBER_LVALUE:
  SLOW(do_member_lvalue(*pc++));
  DISPATCH();
L_INDEX:
  if (sp->type == T_ARRAY && sp[-1].type == T_INT && static_cast<uint32_t>(sp[-1].u.number) < sp->u.arr->size &&
      sp->u.arr->item[sp[-1].u.number].type == T_INT) {
    // The common case: an integer element of an array.
    svalue r = sp->u.arr->item[sp[-1].u.number];
    SLOW(free_array(sp->u.arr));
    sp--;
    *sp = r;
  } else {
    SLOW(do_index(false));
  }
  DISPATCH();
L_INDEX_LVALUE:
  SLOW(push_indexed_lvalue(false));
  DISPATCH();
L_RINDEX:
  SLOW(do_index(true));
  DISPATCH();
L_RINDEX_LVALUE:
  SLOW(push_indexed_lvalue(true));
  DISPATCH();

L_NN_RANGE:
  SLOW(f_range(0x00));
  DISPATCH();
L_RN_RANGE:
  SLOW(f_range(0x10));
  DISPATCH();
L_RR_RANGE:
  SLOW(f_range(0x11));
  DISPATCH();
L_NR_RANGE:
  SLOW(f_range(0x01));
  DISPATCH();
L_NN_RANGE_LVALUE:
  SLOW(push_lvalue_range(0x00));
  DISPATCH();
L_RN_RANGE_LVALUE:
  SLOW(push_lvalue_range(0x10));
  DISPATCH();
L_RR_RANGE_LVALUE:
  SLOW(push_lvalue_range(0x11));
  DISPATCH();
L_NR_RANGE_LVALUE:
  SLOW(push_lvalue_range(0x01));
  DISPATCH();
L_NE_RANGE:
  SLOW(f_extract_range(0));
  DISPATCH();
L_RE_RANGE:
  SLOW(f_extract_range(1));
  DISPATCH();

L_ADD_EQ:
L_VOID_ADD_EQ:
  if (sp->type == T_LVALUE && sp->u.lvalue->type == T_INT && sp[-1].type == T_INT) {
    svalue *t = sp->u.lvalue;
    set_int(t, marl_arith::add(t->u.number, sp[-1].u.number));
    if (op == F_ADD_EQ) {
      sp--;
      set_int(sp, t->u.number);
    } else {
      sp -= 2;
    }
  } else {
    SLOW(c_add_eq(op == F_VOID_ADD_EQ));
  }
  DISPATCH();
L_SUB_EQ:
  SLOW(f_sub_eq());
  DISPATCH();
L_AND_EQ:
  SLOW(f_and_eq());
  DISPATCH();
L_OR_EQ:
  SLOW(f_or_eq());
  DISPATCH();
L_XOR_EQ:
  SLOW(f_xor_eq());
  DISPATCH();
L_LSH_EQ:
  SLOW(f_lsh_eq());
  DISPATCH();
L_RSH_EQ:
  SLOW(f_rsh_eq());
  DISPATCH();
L_MULT_EQ:
  SLOW(f_mult_eq());
  DISPATCH();
L_DIV_EQ:
  SLOW(f_div_eq());
  DISPATCH();
L_MOD_EQ:
  SLOW(f_mod_eq());
  DISPATCH();

L_ASSIGN:
  if (sp->type == T_LVALUE && sp[-1].type == T_INT && sp->u.lvalue->type == T_INT) {
    *sp->u.lvalue = sp[-1];
    sp--;
  } else {
    SLOW(do_assign(true));
  }
  DISPATCH();
L_VOID_ASSIGN:
  if (sp->type == T_LVALUE && sp[-1].type == T_INT && sp->u.lvalue->type == T_INT) {
    *sp->u.lvalue = sp[-1];
    sp -= 2;
  } else {
    SLOW(do_assign(false));
  }
  DISPATCH();
L_VOID_ASSIGN_LOCAL: {
  svalue *t = fp + *pc++;
  if (sp->type != T_INVALID) {
    svalue old = *t;
    *t = *sp;
    FREE(&old);
  }
  sp--;
  DISPATCH();
}

#define INT_OP(expr, slow)            \
  if (BOTH_INT()) {                   \
    int32_t a = sp[-1].u.number;      \
    int32_t b = sp->u.number;         \
    sp--;                             \
    set_int(sp, (expr));              \
  } else {                            \
    SLOW(slow());                     \
  }                                   \
  DISPATCH();
L_ADD:
  INT_OP(marl_arith::add(a, b), c_add)
L_SUBTRACT:
  INT_OP(marl_arith::sub(a, b), c_subtract)
L_MULTIPLY:
  INT_OP(marl_arith::mul(a, b), c_multiply)
L_AND:
  INT_OP(a & b, f_and)
L_OR:
  INT_OP(a | b, f_or)
L_XOR:
  INT_OP(a ^ b, f_xor)
L_LSH:
  INT_OP(marl_arith::shl(a, b), f_lsh)
L_RSH:
  INT_OP(marl_arith::shr(a, b), f_rsh)
L_DIVIDE:
  if (BOTH_INT() && sp->u.number != 0) {
    int32_t r = marl_arith::idiv(sp[-1].u.number, sp->u.number);
    sp--;
    set_int(sp, r);
  } else {
    SLOW(c_divide());
  }
  DISPATCH();
L_MOD:
  if (BOTH_INT() && sp->u.number != 0) {
    int32_t r = marl_arith::imod(sp[-1].u.number, sp->u.number);
    sp--;
    set_int(sp, r);
  } else {
    SLOW(c_mod());
  }
  DISPATCH();
L_NOT:
  if (sp->type == T_INT) {
    set_int(sp, sp->u.number == 0);
  } else {
    FREE(sp);
    set_int(sp, 0);
  }
  DISPATCH();
L_NEGATE:
  if (sp->type == T_INT)
    set_int(sp, marl_arith::neg(sp->u.number));
  else
    SLOW(c_negate());
  DISPATCH();
L_COMPL:
  if (sp->type == T_INT)
    set_int(sp, ~sp->u.number);
  else
    SLOW(c_compl());
  DISPATCH();

L_SIMUL_EFUN: {
  int idx = load_u16(pc);
  int n = pc[2] + num_varargs;
  num_varargs = 0;
  pc += 3;
  ::pc = pc;  // the return address
  const unsigned char *entry;
  SLOW(entry = start_simul_efun_call(idx, n));
  if (entry) pc = entry;
  DISPATCH();
}

L_FUNCTION_CONSTRUCTOR:
  // Operands and any inline code are read through the global pc.
  SLOW(function_constructor());
  pc = ::pc;
  DISPATCH();

L_SSCANF:
L_PARSE_COMMAND:
  SLOW(not_available(op));

L_NEW_CLASS:
L_NEW_EMPTY_CLASS: {
  int k = *pc++;
  SLOW(new_class(k, op == F_NEW_CLASS));
  DISPATCH();
}
L_EXPAND_VARARGS:
  SLOW(expand_varargs(*pc++));
  DISPATCH();

#undef SLOW
#undef SLOW_AT
#undef DISPATCH
#undef CHARGE
#undef ROOM
#undef PUSH_INT
#undef FREE
#undef BOTH_INT
#undef PUSH_PROGRAM_STRING
#undef PUSH_VARIABLE
#undef INT_BRANCH
#undef INT_COMPARE
#undef INT_OP
}
