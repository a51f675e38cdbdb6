// comm_internal.h — what the files of the connection module share and no
// one else needs.
#pragma once

#include "backend/interactive.h"

struct object_t;

// Slot at which the next search for a command starts.
extern int next_cmd_giver;

// Releases a pending input request (the reference to its object, the
// sentence, the carried arguments).  Never raises or calls Marl code.
void drop_input_request(interactive_t *ip);

// ---- the line editor's side (not built yet; editor_pending.cpp) ----

// A line typed while the editor is open.  May raise.
void ed_take_line(interactive_t *ip, const char *line);
// Saves the open editor buffer of a user who goes away.  Never raises.
void save_ed_buffer(interactive_t *ip);
