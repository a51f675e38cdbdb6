// frontend_hooks_placeholder.cpp — stand-ins until the program string table
// and the statistics are linked in (strong definitions win).
#include "compiler/frontend_hooks.h"

#include "compiler/lex.h"

// File 1 is the main file; each include takes the next number.
__attribute__((weak)) int frontend_store_file_name(const char *) { return lex_num_included_files() + 2; }
__attribute__((weak)) void frontend_count_error(const char *) {}
