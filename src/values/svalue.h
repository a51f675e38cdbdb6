// svalue.h — the tagged value record that every Marl value lives in.
//
// Owns: the record layout, the type codes and subtypes, the fixed values,
// and the rules for freeing, copying and assigning values.  It does not own
// the records a value points to; each kind's header (array.h, mapping.h, ...)
// does, and free_svalue() hands the last reference to that kind's dealloc_*.
//
// Representation (64-bit host): type and subtype are 16 bits as before, a
// spare 32-bit word follows, and the payload is 64 bits so it can hold a
// pointer.  Marl `int` stays a signed 32-bit number and `float` a
// single-precision number; reported sizes use the nominal 8-byte figure
// (see nominal_sizes.h), never sizeof(svalue).
//
// Every counted record (array, object, mapping, function pointer, buffer,
// class) starts with a 32-bit reference count `ref`, so code that only moves
// references can treat them alike through ref_count_of().
#pragma once

#include <cstdint>
#include <cstddef>

struct array_t;
struct mapping_t;
struct object_t;
struct funptr_t;
struct buffer_t;
struct class_t;
struct svalue;

// Type codes: one bit each.  The bit values are observable (efun type masks,
// bad_argument messages), so they never change.
enum : uint16_t {
  T_INVALID = 0x0000,
  T_LVALUE = 0x0001,
  T_INT = 0x0002,
  T_STRING = 0x0004,
  T_ARRAY = 0x0008,
  T_OBJECT = 0x0010,
  T_MAPPING = 0x0020,
  T_FUNCTION = 0x0040,
  T_FLOAT = 0x0080,
  T_BUFFER = 0x0100,
  T_CLASS = 0x0200,
  T_LVALUE_BYTE = 0x0400,
  T_LVALUE_RANGE = 0x0800,
  T_ERROR_HANDLER = 0x1000,
};

constexpr uint16_t T_REFED = 0x0378;  // kinds whose payload is a counted record
constexpr uint16_t T_ANY = 0x03FE;    // "mixed": the nine ordinary kinds

// T_INT subtypes.
constexpr uint16_t SUBTYPE_UNDEFINED = 4;

// T_STRING subtypes: a bit set.
constexpr uint16_t STRING_COUNTED = 1;
constexpr uint16_t STRING_HASHED = 2;
constexpr uint16_t STRING_CONSTANT = 0;
constexpr uint16_t STRING_MALLOC = STRING_COUNTED;
constexpr uint16_t STRING_SHARED = STRING_COUNTED | STRING_HASHED;

// T_LVALUE_BYTE subtypes.
constexpr uint16_t LVALUE_BYTE_STRING = 0;
constexpr uint16_t LVALUE_BYTE_BUFFER = 1;

using error_handler_fn = void (*)(svalue *);

union svalue_u {
  int32_t number;
  float real;
  char *string;
  const char *const_string;
  array_t *arr;
  mapping_t *map;
  object_t *ob;
  funptr_t *fp;
  buffer_t *buf;
  class_t *cls;
  svalue *lvalue;
  unsigned char *lvalue_byte;
  error_handler_fn error_handler;
  void *ptr;
  uint64_t bits;
};

struct svalue {
  uint16_t type;
  uint16_t subtype;
  // Spare word.  The interpreter's loop cursors use it for their remaining
  // count (32 bits, so strings and arrays of 65,536 or more elements iterate).
  uint32_t extra;
  svalue_u u;
};
static_assert(sizeof(svalue) == 16, "a value is 16 bytes on this host");

// Fixed values, set by init_fixed_values() at start-up and never changed.
extern svalue const0;   // 0
extern svalue const1;   // 1
extern svalue const0u;  // 0, subtype undefined

void init_fixed_values();

// The name of a type code as messages print it ("int", "string", ...,
// "*lvalue_byte*", "*unknown*").  Returns a constant.
const char *type_name(unsigned code);

// Any counted record: the first member is its 32-bit reference count.
struct counted_head {
  uint32_t ref;
};
inline uint32_t &ref_count_of(const svalue *v) {
  return static_cast<counted_head *>(v->u.ptr)->ref;
}

// Releases what `v` holds (never raises).  `v` itself is left unchanged, so a
// caller that keeps the slot must overwrite it.
void free_svalue(svalue *v);
// Takes a new reference for the copy; `dest` holds nothing on entry.
void assign_svalue_no_free(svalue *dest, const svalue *src);
// Same into a slot that holds a value; the new reference is taken before the
// old one is dropped, so assigning a value from inside the record that `dest`
// holds the last reference to is safe.
void assign_svalue(svalue *dest, const svalue *src);
void copy_some_svalues(svalue *dest, const svalue *src, int n);
// Frees n values of a block allocated with xalloc, then the block.
void free_some_svalues(svalue *block, int n);

inline bool is_undefined(const svalue *v) {
  return v->type == T_INT && v->subtype == SUBTYPE_UNDEFINED && v->u.number == 0;
}

// Small constructors for values that hold no reference.
inline svalue make_number(int32_t n) {
  svalue v{};
  v.type = T_INT;
  v.u.number = n;
  return v;
}
inline svalue make_real(float f) {
  svalue v{};
  v.type = T_FLOAT;
  v.u.real = f;
  return v;
}

// Per-kind release of the last reference, defined by each kind's module.
void dealloc_array(array_t *a);
void dealloc_mapping(mapping_t *m);
void dealloc_object(object_t *ob);
void dealloc_funp(funptr_t *fp);
void dealloc_buffer(buffer_t *b);
void dealloc_class(class_t *c);
