// kinds_pending.cpp — release routines of value kinds whose modules have not
// been written yet.  No value of these kinds can exist until then; reaching
// one is a driver fault.
#include "driver/debug.h"
#include "values/svalue.h"

void dealloc_array(array_t *) { fatal("dealloc_array: arrays are not built yet"); }
void dealloc_mapping(mapping_t *) { fatal("dealloc_mapping: mappings are not built yet"); }
void dealloc_funp(funptr_t *) { fatal("dealloc_funp: function pointers are not built yet"); }
void dealloc_buffer(buffer_t *) { fatal("dealloc_buffer: buffers are not built yet"); }
void dealloc_class(class_t *) { fatal("dealloc_class: classes are not built yet"); }
