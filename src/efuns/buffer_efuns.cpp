// buffer_efuns.cpp — allocate_buffer, crc32, and the buffer forms of
// read_buffer and write_buffer.
#include "efuns/container_args.h"
#include "efuns/efun_table.h"
#include "interpreter/bad_argument.h"
#include "interpreter/error.h"
#include "values/buffer.h"
#include "values/stralloc.h"

using namespace container_efuns;

// allocate_buffer(int n)
EFUN(allocate_buffer) {
  svalue v{};
  v.type = T_BUFFER;
  v.u.buf = allocate_buffer(sp->u.number);
  replace_args(v);
}

// crc32(string|buffer x): the register as a signed integer.
EFUN(crc32) {
  uint32_t crc;
  if (sp->type == T_STRING)
    crc = compute_crc32(reinterpret_cast<const unsigned char *>(sp->u.const_string), svalue_strlen(sp));
  else if (sp->type == T_BUFFER)
    crc = compute_crc32(sp->u.buf->item, sp->u.buf->size);
  else
    bad_argument(sp, T_STRING | T_BUFFER, 1, EF_crc32);
  replace_args_with_number(static_cast<int32_t>(crc));
}

// read_buffer(string|buffer src [, int start [, int len]])
EFUN(read_buffer) {
  svalue *src = arg(0);
  if (src->type != T_BUFFER) {
    // The file form (a file name as src) belongs to the file efuns, which
    // take this branch over when they land.
    error("read_buffer() of a file is not available in this build\n");
  }
  int32_t start = st_num_arg > 1 ? arg(1)->u.number : 0;
  int32_t len = st_num_arg > 2 ? arg(2)->u.number : 0;
  size_t out_len = 0;
  char *s = read_buffer(src->u.buf, start, len, &out_len);
  if (!s) {
    replace_args_with_number(0);
    return;
  }
  svalue v{};
  v.type = T_STRING;
  v.subtype = STRING_MALLOC;
  v.u.string = s;
  replace_args(v);
}

// write_buffer(string|buffer dest, int start, string|buffer|int source)
EFUN(write_buffer) {
  svalue *dest = arg(0), *source = arg(2);
  if (dest->type != T_BUFFER) {
    // The file form belongs to the file efuns (see read_buffer).
    error("write_buffer() to a file is not available in this build\n");
  }
  int32_t start = arg(1)->u.number;
  int ok;
  switch (source->type) {
    case T_INT: {
      uint32_t n = static_cast<uint32_t>(source->u.number);
      const unsigned char bytes[4] = {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                      static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
      ok = write_buffer(dest->u.buf, start, bytes, 4);
      break;
    }
    case T_STRING:
      ok = write_buffer(dest->u.buf, start, reinterpret_cast<const unsigned char *>(source->u.const_string),
                        svalue_strlen(source));
      break;
    case T_BUFFER: ok = write_buffer(dest->u.buf, start, source->u.buf->item, source->u.buf->size); break;
    default: bad_argument(source, T_INT | T_STRING | T_BUFFER, 3, EF_write_buffer);
  }
  replace_args_with_number(ok);
}
