// text_search.cpp — Horspool substring search.
#include "efuns/text_search.h"

#include <cstring>

horspool_search::horspool_search(const char *pattern, size_t plen)
    : pat_(reinterpret_cast<const unsigned char *>(pattern)), plen_(plen) {
  for (size_t &s : skip_) s = plen;
  // The last pattern byte is left out: a window whose last byte matches it
  // must still move on by the distance to that byte's previous occurrence.
  for (size_t j = 0; j + 1 < plen; j++) skip_[pat_[j]] = plen - j - 1;
}

const char *horspool_search::find(const char *text, size_t tlen) const {
  if (plen_ == 0 || tlen < plen_) return nullptr;
  const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
  if (plen_ == 1) return static_cast<const char *>(std::memchr(text, pat_[0], tlen));
  const unsigned char last = pat_[plen_ - 1];
  size_t pos = 0;
  const size_t end = tlen - plen_;  // last window start
  while (pos <= end) {
    unsigned char c = t[pos + plen_ - 1];
    if (c == last && std::memcmp(t + pos, pat_, plen_ - 1) == 0) return text + pos;
    pos += skip_[c];
  }
  return nullptr;
}
