// svalue.cpp — freeing, copying and assigning values; type names.
#include "values/svalue.h"

#include "driver/xalloc.h"
#include "values/stralloc.h"

// Shares and releases tagged values by adjusting the reference counts of what they point to.
// Copies pass through assign_svalue_no_free(), which raises a count; releases pass through
// free_svalue(), which lowers it and, at zero, has destroy() pick the dealloc function for the
// kind. Nested releases share the destroying flag and the pending list, which the outermost call
// drains before it returns.
svalue const0;
svalue const1;
svalue const0u;

void init_fixed_values() {
  const0 = make_number(0);
  const1 = make_number(1);
  const0u = make_number(0);
  const0u.subtype = SUBTYPE_UNDEFINED;
}

const char *type_name(unsigned code) {
  static const char *const ordinary[] = {"int",     "string", "array",  "object", "mapping",
                                         "function", "float", "buffer", "class"};
  // Bit n names entry n - 1: T_ARRAY is 0x0008, bit 3, so ordinary[2], "array". In a mask of
  // several kinds the lowest bit wins.
  for (int bit = 1; bit <= 9; bit++)
    if (code & (1u << bit)) return ordinary[bit - 1];
  switch (code) {
    case T_INVALID: return "*invalid*";
    case T_LVALUE: return "*lvalue*";
    case T_LVALUE_BYTE: return "*lvalue_byte*";
    case T_LVALUE_RANGE: return "*lvalue_range*";
    case T_ERROR_HANDLER: return "*error_handler*";
    default: return "*unknown*";
  }
}

namespace {

// Freeing is iterative: when a record's last reference goes while another
// record is being destroyed, it is queued instead of destroyed in a nested
// call, so a deeply nested structure cannot overflow the C stack.
struct pending_list {
  svalue *items = nullptr;
  size_t size = 0;
  size_t cap = 0;
  void push(const svalue &v) {
    if (size == cap) {
      cap = cap ? cap * 2 : 64;
      items = static_cast<svalue *>(xrealloc(items, cap * sizeof(svalue)));
    }
    items[size++] = v;
  }
};
pending_list pending;
bool destroying = false;

void destroy(svalue *v) {
  switch (v->type) {
    case T_ARRAY: dealloc_array(v->u.arr); break;
    case T_MAPPING: dealloc_mapping(v->u.map); break;
    case T_OBJECT: dealloc_object(v->u.ob); break;
    case T_FUNCTION: dealloc_funp(v->u.fp); break;
    case T_BUFFER: dealloc_buffer(v->u.buf); break;
    case T_CLASS: dealloc_class(v->u.cls); break;
    default: break;
  }
}

}  // namespace

void free_svalue(svalue *v) {
  switch (v->type) {
    case T_STRING:
      free_string_svalue(v);
      return;
    case T_ARRAY:
    case T_MAPPING:
    case T_OBJECT:
    case T_FUNCTION:
    case T_BUFFER:
    case T_CLASS: {
      uint32_t &ref = ref_count_of(v);
      if (ref == 0 || --ref > 0) return;  // 0: a static record (empty array/buffer)
      if (destroying) {
        // Queue a copy of the value, since the slot v points to may go away with the record being
        // destroyed.
        pending.push(*v);
        return;
      }
      destroying = true;
      destroy(v);
      while (pending.size > 0) {
        // Copy the entry out first: destroy() can push, which may overwrite this slot or move the
        // whole array.
        svalue next = pending.items[--pending.size];
        destroy(&next);
      }
      destroying = false;
      return;
    }
    case T_ERROR_HANDLER:
      v->u.error_handler(v);
      return;
    default:
      return;
  }
}

void assign_svalue_no_free(svalue *dest, const svalue *src) {
  *dest = *src;
  if (src->type == T_STRING) {
    if (src->subtype & STRING_COUNTED) ref_string(src->u.string);
  } else if (src->type & T_REFED) {
    uint32_t &ref = ref_count_of(dest);
    // A count of 0 marks a static record and must stay 0, or free_svalue() would later destroy it.
    if (ref != 0) ref++;
  }
}

void assign_svalue(svalue *dest, const svalue *src) {
  // Self-assignment works too: a count of 1 rises to 2, then drops back to 1.
  svalue old = *dest;
  assign_svalue_no_free(dest, src);
  free_svalue(&old);
}

void copy_some_svalues(svalue *dest, const svalue *src, int n) {
  for (int i = 0; i < n; i++) assign_svalue_no_free(dest + i, src + i);
}

void free_some_svalues(svalue *block, int n) {
  for (int i = 0; i < n; i++) free_svalue(block + i);
  xfree(block);
}
