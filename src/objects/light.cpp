// light.cpp — light levels through the containment tree.
#include "objects/light.h"

#include "objects/object.h"

void add_light(object_t *ob, int n) {
  if (n == 0) return;
  for (object_t *o = ob; o; o = o->super)
    o->total_light = static_cast<int16_t>(static_cast<uint16_t>(o->total_light) + static_cast<uint16_t>(n));
}
