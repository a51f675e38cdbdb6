// text_search.h — substring search used by the string efuns.
//
// Horspool's variant of Boyer-Moore: a 256-entry skip table over the byte
// under the last position of the window.  Finds the same occurrence as a
// plain left-to-right search, in fewer steps for longer patterns.  Texts are
// taken with explicit lengths (bytes compared unsigned); nothing here
// allocates or raises error().
#pragma once

#include <cstddef>

class horspool_search {
 public:
  // `pattern` must stay alive while the searcher is used; plen >= 1.
  horspool_search(const char *pattern, size_t plen);

  // The first occurrence of the pattern at or after `text`, within `tlen`
  // bytes; null if there is none.
  const char *find(const char *text, size_t tlen) const;

  size_t length() const { return plen_; }

 private:
  const unsigned char *pat_;
  size_t plen_;
  size_t skip_[256];
};
