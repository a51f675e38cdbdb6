// compiler.h — compiling one Marl source file into a program.
//
// compile_file drives the lexer, the parser and the epilog: it returns the
// finished program with one reference for the caller ("epilog"), or null
// after compile errors (reported through the compile message sink) or when
// the file inherits a program that is not loaded yet (then
// compile_inherit_file() names it, as written in the inherit statement, and
// the loader compiles that file first and tries again).
//
// Every exit resets the whole compiler state (tables, identifiers, lexer,
// parse trees), also when an error raised inside a call out of the compiler
// (a master apply, the message sink) unwinds through it: the error goes on
// to the caller and the next compile starts clean.
//
// compile_file raises error("Object cannot be loaded during compilation.\n")
// when it is entered while a compile runs.  Otherwise it raises only what a
// hook it calls raises.
#pragma once

#include <cstdint>

struct program_t;

// Compiles the open file `fd` (closed by the compile) named `name`, the
// file's path relative to the mudlib with its ".c" ("dir/file.c").
program_t *compile_file(int fd, const char *name);
// The inherited file that stopped the last compile, or null.
const char *compile_inherit_file();
// True while a compile runs.
bool compiler_busy();

// ---- hooks (weak stand-ins until their owners plug in) ----

// The program of an already loaded object named as an inherit statement
// writes it, or null when that object is not loaded.  The program's
// references are not changed (the compile takes its own).
program_t *find_inherited_program(const char *file);
// When set, find_inherited_program asks this lookup instead of the object
// table (compiler tests register the programs they compiled).
extern program_t *(*compile_inherit_lookup)(const char *file);
// The master's valid_override: nonzero allows `efun::name` in `file`
// (leading slash, no ".c") of the compile of `main_file`.  May raise.
int compiler_valid_override(const char *file, const char *efun_name, const char *main_file);
// A program compiled under the save_binary pragma, for the program cache:
// the code offsets of its string switch instructions (whose keys the cache
// rewrites) and, through lex_included_file(), the files it included.
// Called before compile_file returns.  May raise.
void compiler_save_binary(program_t *p, const uint32_t *string_switches, int num_string_switches);
// Until the cache provides compiler_save_binary, the stand-in calls this
// when it is set (tests).
extern void (*compile_save_binary_hook)(program_t *p, const uint32_t *string_switches, int num_string_switches);
// The return type of simul_efun `index` (a type word), and its name for
// listings (null when unknown).
int simul_efun_return_type(int index);
const char *simul_efun_name(int index);
