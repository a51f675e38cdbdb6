// xalloc.h — the driver's only way to get memory.
//
// xalloc never returns null.  When the system allocator fails it frees the
// emergency reserve once (asking for a slow shutdown), and when that is gone
// it ends the process through fatal().  Blocks are freed with xfree, and
// only blocks from xalloc/xrealloc may be given to xfree/xrealloc.  Blocks
// of up to 256 bytes come from a pool of size classes (xalloc_pool.h),
// except in the AddressSanitizer build; all are aligned as malloc's are.
#pragma once

#include <cstddef>

void *xalloc(size_t size);
void *xrealloc(void *p, size_t size);
void xfree(void *p);
// The bytes a block from xalloc/xrealloc can hold: at least the size asked
// for, often a little more (the allocator rounds up).  A caller may use all
// of them without reallocating.  `p` must not be null.
size_t xalloc_usable_size(void *p);

// Bytes handed out from the small-block pool and not yet freed (what the
// system allocator's own statistics do not see).
size_t xalloc_pool_in_use();

// Emergency reserve (configured "reserved size").
extern void *reserved_area;
extern int reserved_size;
extern int going_to_exit;
extern int slow_shut_down_to_do;

// Allocates the reserve of reserved_size bytes, if that is positive.
void init_reserve();
