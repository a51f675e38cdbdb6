// type_word.cpp — display names of the base types.
#include "compiler/type_word.h"

const char *const compiler_type_names[NUM_BASE_TYPES] = {
    "unknown", "mixed", "void", "void", "int", "string", "object", "mapping", "function", "float", "buffer",
};
