// env_pending.cpp — the apply hook, and stand-ins for the entry points of
// modules the environment code calls but that may not be linked in yet
// (env_calls.h, add_message.h).
//
// Each stand-in is a weak definition that the owning module's own
// definition replaces at link time.  Those that would have to do work that
// only their module can do end the driver when reached; the others do what
// their module does when there is nothing of its kind (no statistics
// accounts, no connections).
#include <cstdio>

#include "driver/debug.h"
#include "interpreter/error.h"
#include "objects/add_message.h"
#include "objects/env_calls.h"
#include "objects/object.h"
#include "objects/pending_refs.h"

#define PENDING __attribute__((weak))

env_apply_fn env_apply_hook = apply;
env_output_fn env_output_hook = add_message;

PENDING object_t *current_interactive = nullptr;
PENDING int num_hidden = 0;

// Without the statistics module there are no accounts to count to.
PENDING void add_moves(void **, int) {}

// Without the connection module no object has a working connection: every
// text takes the path of an object without one.
PENDING void add_message(object_t *ob, const char *text, int len) {
  if (ob && !object_is_destructed(ob) && object_interactive(ob))
    fatal("add_message: the connection module is not linked in\n");
  std::fputc(']', stderr);
  std::fwrite(text, 1, static_cast<size_t>(len), stderr);
}
