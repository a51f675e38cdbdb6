// uids.h — user ids: one record per distinct name, the root and backbone
// ids, and the ids a new object is given.
//
// A record holds one shared string (one reference, never released) and is
// never freed, so an object's uid/euid pointers stay valid for the whole
// run.  Records are kept in one table ordered by the address of their
// shared name; two records never share a name.
//
// References.  None of the calls here changes an object's reference count.
#pragma once

struct object_t;

struct userid_t {
  char *name;  // shared string
};

// The record of the name every object gets while there is no master.
constexpr const char *NONAME_UID = "NONAME";

extern userid_t *root_uid;
extern userid_t *backbone_uid;

// The record named `name`, made when absent.  Never raises.
userid_t *add_uid(const char *name);
// The root and backbone records: made on the first call; a later call
// renames the record in place, so every holder sees the new name.  Never
// raise.
userid_t *set_root_uid(const char *name);
userid_t *set_backbone_uid(const char *name);

// Gives a new object its uid and euid.  Without a master both are NONAME.
// Otherwise the master's creator_file("/" + name) decides; a missing or
// non-string answer destructs `ob` and raises the matching error.  May run
// Marl code (the master) and raise.
void give_uid_to_object(object_t *ob);

// Number of records (status reports).
int num_uids();
