// objlist.h — the list of all objects and the list of destructed ones.
//
// obj_list links (through next_all) every loaded, not destructed object,
// newest first.  It owns one reference to each: the reference a record is
// born with (get_empty_object gives ref 1) is the list's, from the moment
// the object is added until its destruction is completed.  Destruction
// moves the object, with that reference, to obj_list_destruct; completing
// it (destruct2, at the top of the next backend pass) frees the variables
// and drops the reference, and the record goes when the last other holder
// lets go.
//
// Nothing here raises error().
#pragma once

struct object_t;

extern object_t *obj_list;
extern object_t *obj_list_destruct;

// Puts a new object at the head of obj_list.
void add_to_obj_list(object_t *ob);
// Unlinks `ob` from obj_list (nothing if it is not there).  The list's
// reference stays with the caller, who passes it on to the destruct list.
void remove_from_obj_list(object_t *ob);
// Puts a destructed object at the head of obj_list_destruct.
void add_to_destruct_list(object_t *ob);

// Completes one destruction: every variable is freed and becomes the
// undefined zero, and the list's reference is dropped (which may free the
// record).  `ob` must no longer be on either list.
void destruct2(object_t *ob);
// Completes every destruction waiting in obj_list_destruct, most recently
// destructed first, and empties the list.
void complete_destructions();
