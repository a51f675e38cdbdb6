// frontend_hooks.h — what the lexer needs from the rest of the compiler.
//
// The program's string table and the file statistics belong to other parts
// of the driver.  Placeholder definitions (weak, frontend_hooks_placeholder.cpp)
// keep the front end usable on its own; the real ones replace them.
#pragma once

// Stores an included file's name in the program's string table; returns the
// file number (string-table index + 1).
int frontend_store_file_name(const char *name);
// One more compile error reported for `file` (error statistics).
void frontend_count_error(const char *file);
