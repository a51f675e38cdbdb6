// objects_pending.cpp — stand-ins for the entry points of modules that the
// object records call but that are not linked in yet (program_refs.h,
// pending_refs.h).
//
// Each is a weak definition: the owning module's own definition of the same
// function replaces it at link time without any edit here.  Reaching one is
// a driver fault, so it ends the driver with a message naming what is
// missing; none of them pretends to do the work.
#include "driver/debug.h"
#include "objects/pending_refs.h"
#include "objects/program_refs.h"

#define PENDING __attribute__((weak))

PENDING void reference_prog(program_t *, const char *) {
  fatal("reference_prog: the program module is not linked in\n");
}
PENDING void free_prog(program_t *, int) {
  fatal("free_prog: the program module is not linked in\n");
}
PENDING svalue *apply(const char *fun, object_t *, int, int) {
  fatal("apply(%s): the interpreter is not linked in\n", fun);
}
PENDING svalue *apply_master_ob(const char *fun, int) {
  fatal("apply_master_ob(%s): the interpreter is not linked in\n", fun);
}
PENDING void run_variable_initialiser(object_t *) {
  fatal("run_variable_initialiser: the interpreter is not linked in\n");
}
PENDING void remove_swap_file(object_t *) {
  fatal("remove_swap_file: the swapper is not linked in\n");
}
PENDING void free_sentence_list(sentence_t *) {
  fatal("free_sentence_list: the action module is not linked in\n");
}
PENDING void destruct_object(object_t *) {
  fatal("destruct_object: the loader is not linked in\n");
}
PENDING int load_ob_from_swap(object_t *) {
  fatal("load_ob_from_swap: the swapper is not linked in\n");
}
PENDING void close_referencing_sockets(object_t *) {
  fatal("close_referencing_sockets: the socket module is not linked in\n");
}
// Only the connection module binds connections to objects.
PENDING int remove_interactive(object_t *, int) {
  fatal("remove_interactive: the connection module is not linked in\n");
}
// Function values come with their module; until then none exists.
PENDING object_t *function_owner_of(const funptr_t *) {
  fatal("function_owner_of: function pointers are not linked in\n");
}
PENDING svalue *call_function_pointer(funptr_t *, int) {
  fatal("call_function_pointer: function pointers are not linked in\n");
}
