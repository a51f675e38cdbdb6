// buffer.cpp — buffer records, byte reads and writes, CRC-32.
#include "values/buffer.h"

#include <cstring>

#include "driver/config.h"
#include "driver/xalloc.h"
#include "interpreter/error.h"
#include "values/stralloc.h"
#include "values/svalue.h"

// Allocates and releases counted byte records, copies bytes in and out, and computes a checksum
// over raw memory. A new record starts with one reference, and free_buffer hands it to
// dealloc_buffer when the count reaches zero. Reads and writes resolve a negative start against
// the size before checking bounds.
buffer_t null_buf = {0, 0, {0}};

namespace {

// Spare zero bytes after the data, so the bytes always end in a NUL.
constexpr size_t SPARE = 3;

}  // namespace

buffer_t *allocate_buffer(int64_t n) {
  if (n < 0 || n > max_buffer_size) error("Illegal buffer size.\n");
  if (n == 0) return null_buffer();
  // For n = 1 this is 8 + 1 + 3 = 12 bytes, which covers the padded struct.
  size_t bytes = offsetof(buffer_t, item) + static_cast<size_t>(n) + SPARE;
  buffer_t *b = static_cast<buffer_t *>(xalloc(bytes));
  std::memset(b, 0, bytes);
  b->ref = 1;
  b->size = static_cast<uint32_t>(n);
  return b;
}

void dealloc_buffer(buffer_t *b) {
  if (b != &null_buf) xfree(b);
}

void free_buffer(buffer_t *b) {
  // The zero test must come before the decrement, which would wrap the unsigned count.
  if (b->ref == 0 || --b->ref > 0) return;
  dealloc_buffer(b);
}

int write_buffer(buffer_t *b, int64_t start, const unsigned char *data, size_t len) {
  if (start < 0) start += b->size;
  if (start < 0 || static_cast<uint64_t>(start) + len > b->size) return 0;
  if (len) std::memcpy(b->item + start, data, len);
  return 1;
}

char *read_buffer(const buffer_t *b, int64_t start, int64_t len, size_t *out_len) {
  if (len < 0) return nullptr;
  if (start < 0) start += b->size;
  if (start < 0 || start >= static_cast<int64_t>(b->size)) return nullptr;
  if (len == 0) len = b->size;
  // With size 10, start -4 became 6 and len 0 became 10, cut here to 4.
  if (start + len > static_cast<int64_t>(b->size)) len = b->size - start;
  const unsigned char *from = b->item + start;
  const void *nul = std::memchr(from, 0, static_cast<size_t>(len));
  size_t n = nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - from) : static_cast<size_t>(len);
  char *s = int_new_string(n);
  std::memcpy(s, from, n);
  s[n] = '\0';
  *out_len = n;
  return s;
}

namespace {

struct crc_table {
  uint32_t t[256];
  constexpr crc_table() : t() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      // Index 128 reaches 1 after seven shifts, and the eighth yields 0xEDB88320.
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
  }
};
constexpr crc_table cr3tab;

}  // namespace

uint32_t compute_crc32(const unsigned char *data, size_t len) {
  uint32_t reg = 0xFFFFFFFFu;
  // One lookup does the work of eight single-bit steps; empty input leaves 0xFFFFFFFF.
  for (size_t i = 0; i < len; i++) reg = (reg >> 8) ^ cr3tab.t[(reg ^ data[i]) & 0xff];
  return reg;
}
