// buffer.h — reference-counted, fixed-size byte arrays.
//
// Owns: the buffer record, the empty buffer, allocation under the configured
// "maximum buffer size" (max_buffer_size), the byte-level reads and writes,
// and the CRC-32 register.  Buffers never grow.
//
// The empty buffer `null_buf` is one static record with ref 0 (a static
// record, never counted and never freed); every request for a buffer of
// size 0 returns it.
#pragma once

#include <cstddef>
#include <cstdint>

struct buffer_t {
  uint32_t ref;
  uint32_t size;
  unsigned char item[1];  // `size` bytes follow (zero-filled, then spare zeros)
};

extern buffer_t null_buf;

inline buffer_t *null_buffer() { return &null_buf; }
inline buffer_t *ref_buffer(buffer_t *b) {
  if (b->ref) b->ref++;
  return b;
}

// A zero-filled buffer of n bytes (refed).  Raises "Illegal buffer size.\n"
// unless 0 <= n <= max_buffer_size; n == 0 gives the empty buffer.
buffer_t *allocate_buffer(int64_t n);
// Releases a reference; the last one frees the record (never null_buf).
void free_buffer(buffer_t *b);

// Copies len bytes to `start` (negative: counted from the end).  Returns 0
// without writing when the start is still negative or the bytes do not fit,
// else 1.
int write_buffer(buffer_t *b, int64_t start, const unsigned char *data, size_t len);
// A new malloc'd string of the bytes from `start` (negative: from the end),
// at most `len` of them (0: the whole buffer) and stopping at the first NUL
// byte; *out_len receives its length.  Null for a negative len, a start
// still negative, or a start at or past the end.
char *read_buffer(const buffer_t *b, int64_t start, int64_t len, size_t *out_len);

// The CRC-32 register (reflected polynomial 0xEDB88320, start 0xFFFFFFFF)
// without the final complement: the complement of the published CRC-32.
uint32_t compute_crc32(const unsigned char *data, size_t len);
