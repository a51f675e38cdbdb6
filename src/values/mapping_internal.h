// mapping_internal.h — record-level helpers shared by mapping.cpp and
// mapping_ops.cpp (and the mapping tests) only.
#pragma once

#include "values/mapping.h"

// Unlinks and releases the node at *link, which lies in chain i (for walks
// that remove entries as they go).
void mapping_unlink_at(mapping_t *m, uint32_t i, mapping_node_t **link);
// The value slot of `key`, or null; no normalising, no insertion.  `key`
// must already be normalised (stored keys are).
svalue *mapping_lookup_slot(const mapping_t *m, const svalue *key);
// The hash of a normalised key before masking (the chain is hash & mask).
uint32_t mapping_key_hash(const svalue *key);
