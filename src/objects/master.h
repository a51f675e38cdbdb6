// master.h — installing and replacing the master object, and the driver's
// calls into it that belong to loading.
//
// master_ob (interpreter/call.h) holds one reference of its own from
// set_master until the master is replaced; so does simul_efun_ob
// (interpreter/simul_efun.h).
#pragma once

struct object_t;

// The name of the master while it is being replaced, and of the simul_efun
// object while that is (borrowed heap copies), or null.
extern char *saved_master_name;
extern char *saved_simul_name;

// Start-up: loads `file` (normalised as object names are) and installs it.
// An empty name or a file that does not exist ends the process (-1); a
// name that cannot be one raises "Illegal master file name '%s'\n"; load
// errors are raised.
void init_master(const char *file);
// Makes `ob` the master: its root user id (and, for the first master, the
// backbone id) come from its get_root_uid / get_bb_uid applies.  A master
// without them ends the process (-1).
void set_master(object_t *ob);
// Step of the destruction of the master or the simul_efun object: loads a
// new copy under the same name and installs it; the old record leaves the
// name table.  Raises "Destruct on vital object failed: new copy failed to
// reload." (the old object then keeps its name and its place) and what the
// load raises.
void replace_vital_object(object_t *ob);

// The master's answer to valid_seteuid(ob, name) / valid_shadow(target):
// allowed unless it denies or has no such apply; allowed without a master.
// May raise.
bool master_valid_seteuid(object_t *ob, const char *name);
bool master_valid_shadow(object_t *target);
