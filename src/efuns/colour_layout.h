// colour_layout.h — the text layout behind terminal_colour: splitting at the
// "%^" markers, substituting codes, and word wrapping with an indent.
//
// The layout knows nothing of mappings: the caller supplies the lookup that
// turns a piece into its code text.  Substituted codes take no width on the
// line.  The result never passes `limit` characters (what would pass it is
// cut).  Nothing here raises error().
#pragma once

#include <cstddef>

struct colour_lookup {
  // The code text for a piece of `len` bytes (not NUL-terminated), or null
  // when the piece is ordinary text.  The returned text must stay valid until
  // layout_colour returns; *code_len receives its length.
  virtual const char *find(const char *piece, size_t len, size_t *code_len) = 0;

 protected:
  ~colour_lookup() = default;
};

struct colour_layout {
  int wrap = 0;    // line width; 0 or below: no wrapping
  int indent = 0;  // spaces at the start of every new line; 0 <= indent < wrap
  size_t limit = 0;
};

// Lays out `len` bytes of `text`; returns a new malloc'd string (refs 1).
char *layout_colour(const char *text, size_t len, const colour_layout &how, colour_lookup &codes);
