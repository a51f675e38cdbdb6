// simulate.h — loading, cloning and destroying objects.
//
// Names come as Marl code writes them (leading slashes and ".c" allowed)
// and are normalised here (object_name.h strip_name).  A name that does not
// fit a buffer is refused, never cut: a lookup finds nothing, a load raises
// "Filenames longer than %d characters aren't allowed (%s).\n".
//
// References.  Every object returned here is borrowed: the list of all
// objects holds it.  A caller that runs Marl code afterwards and still needs
// the record takes a reference of its own (the object may be destructed by
// that code; its record lives on until its destruction is completed).
//
// Raising.  Loading and cloning run Marl code (create, master applies) and
// raise their errors; the lookups without loading never raise.
#pragma once

struct object_t;

// Longest name a lookup or a load looks at, plus one.
constexpr int MAX_LOOKUP_NAME = 2048;
constexpr int MAX_LOAD_NAME = 200;

// Depth of nested loads (inherit chains), held to the configured "inherit
// chain size".  Every load puts back the value it found on every way out.
extern int num_objects_this_thread;
// While an object is asked to leave a container being destructed
// (move_or_destruct), the only object that may be destructed; else null.
extern object_t *restrict_destruct;

// Loads `name` from its file or from the master's compile_object.  Null
// when there is no such file and no virtual object; any other failure
// raises.  The result may already be destructed (by its own create).
object_t *int_load_object(const char *name);
// The loaded, not destructed object of that name, loading it when absent.
// Raises what loading raises.
object_t *find_object(const char *name);
// The same without loading: null when absent.  Never raises (a swapped-out
// program is brought back).
object_t *find_object2(const char *name);
// The master's compile_object("/" + name) when it gives an object; null
// without a master.  May raise.
object_t *load_virtual_object(const char *name);
// Clones the blueprint `name` with the `num_arg` values on top of the stack
// as create()'s arguments (consumed in every case).  Null when there is no
// such blueprint, the current object may not see it, or create() destructed
// the clone.  May raise.
object_t *clone_object(const char *name, int num_arg);
// For every new object: its user ids.  May destruct `ob` and raise.
void init_object(object_t *ob);

// True when `path` (a normalised name or a file name made from one) may be
// read from the file system: no "#", no leading "/", no "." or ".."
// component.
bool legal_object_path(const char *path);

// destruct_object(ob) is declared in pending_refs.h.
