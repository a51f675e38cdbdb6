// editor_pending.cpp — the connection module's calls into the line editor,
// which is not built yet.  Weak definitions: the editor's own replace them.
// No connection ever has an editor buffer open until then, so these are
// reached only if one appears.
#include "backend/comm.h"
#include "backend/comm_internal.h"
#include "objects/add_message.h"

#define PENDING __attribute__((weak))

PENDING void ed_take_line(interactive_t *ip, const char *) {
  static const char text[] = "The line editor is not built in this driver.\n";
  if (ip->user) add_message(ip->user, text, sizeof text - 1);
}

PENDING void save_ed_buffer(interactive_t *) {}
