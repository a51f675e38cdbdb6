// scratchpad.h — texts of identifiers and string literals handed from the
// lexer to the grammar actions.
//
// Every text lives until scratch_reset() at the end of the compile; the
// actions copy what they keep (into shared strings) before then.  Nothing
// here raises error().
#pragma once

#include <cstddef>

// A NUL-terminated copy of `len` bytes of `text`.
char *scratch_copy(const char *text, size_t len);
char *scratch_copy(const char *text);
// `a` followed by `b` (adjacent string literals); `a` and `b` stay valid.
char *scratch_join(const char *a, const char *b);
// Drops every text of the compile.
void scratch_reset();
