// small_copy.h — copying a few bytes without a call into the C library.
//
// Most texts the string routines copy (exploded words, keys, names) are a
// handful of bytes, where a call to memcpy costs more than the copy.
#pragma once

#include <cstddef>
#include <cstring>

// Copies `n` bytes from `src` to `dst` (not overlapping), like memcpy.
inline void copy_bytes(char *dst, const char *src, size_t n) {
  if (n > 16) {
    std::memcpy(dst, src, n);
    return;
  }
  for (size_t i = 0; i < n; i++) dst[i] = src[i];
}
