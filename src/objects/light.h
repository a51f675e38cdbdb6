// light.h — light levels through the containment tree.
#pragma once

struct object_t;

// Adds `n` to the total_light of `ob` and of every environment above it
// (nothing for 0).  The totals are 16-bit and wrap.  Never raises.
void add_light(object_t *ob, int n);
