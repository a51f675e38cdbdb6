// living.h — the living-name table: objects found by find_living and
// find_player under the name they gave themselves.
//
// Owns: the 256 chain heads (chains through next_hashed_living), each
// object's shared copy of its living name, and the statistics.  Holds no
// reference to the objects: destruction removes the name before the record
// can go.  Names are hashed on at most 20 characters; a record found is
// moved to the front of its chain, so among equal names the one looked up
// last is found first.
#pragma once

#include <cstdint>

struct object_t;
struct outbuffer_t;

constexpr int LIVING_HASH_SIZE = 256;

extern object_t *hashed_living[LIVING_HASH_SIZE];
extern int32_t num_living_names;
extern int32_t num_searches;
extern int32_t search_length;

// Enters `ob` under `name` (a shared copy is kept), first removing any name
// it had.  Nothing for a destructed object.  Never raises.
void set_living_name(object_t *ob, const char *name);
// Takes `ob` out of the table and frees its name; nothing if it has none.
// Never raises.
void remove_living_name(object_t *ob);
// The living object (O_ENABLE_COMMANDS) entered under `name`; with
// `players_only` only objects that are or were interactive.  A hidden object
// counts only when there is a current object that the master's valid_hide
// admits (asked once per hidden record met).  Null name: null.  May raise
// (through the master apply).
object_t *find_living_object(const char *name, int players_only);

// The table's section of the status report.  Never raises.
void stat_living_objects(outbuffer_t *out);
