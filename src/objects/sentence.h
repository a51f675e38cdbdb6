// sentence.h — the sentence record: one action (a verb bound to a function
// of the object that defined it), also used for pending input requests.
//
// Owns: the record, its free list, and the release of what a record holds
// (its verb and its function).  The lists a sentence sits in belong to
// their owners: an object's `sent` (the actions available to that object,
// newest first) and a connection's input request.
//
// References.  `verb` and a function name are shared strings owned by the
// record; a function pointer (ACTION_FUNCTION set) is a counted reference
// owned by the record.  `ob` holds NO reference for an action (the actions
// go away when the two objects part, before either record can); for an
// input request it holds one, which the connection code releases itself:
// free_sentence never touches `ob`.
//
// Records are never handed back to the allocator: released ones wait on the
// free list and are reused.  Nothing here raises error() or calls Marl code.
#pragma once

#include <cstdint>

struct object_t;
struct funptr_t;

enum : int {
  ACTION_PREFIX = 1,    // the verb only has to begin the command
  ACTION_NOSPACE = 2,   // ... and the rest of that word belongs to the argument
  ACTION_FUNCTION = 4,  // `function` holds a function pointer, not a name
};

struct sentence_t {
  char *verb;          // shared string; "" matches every command; null for input requests
  sentence_t *next;    // next in the owner's list
  object_t *ob;        // the object whose function is called
  union {
    char *name;        // shared string
    funptr_t *fp;      // counted; ACTION_FUNCTION set
  } function;
  int flags;           // ACTION_PREFIX | ACTION_NOSPACE | ACTION_FUNCTION
};

// Records ever allocated (reused ones are not counted again).
extern int32_t tot_alloc_sentence;

// A record with every field zero or null, from the free list when it has one.
sentence_t *alloc_sentence();
// Releases the verb and the function and puts the record on the free list.
// `s->ob` is left alone (see above).  Null is ignored.
void free_sentence(sentence_t *s);
// Releases every sentence of a list (for the final release of an object).
void free_sentence_list(sentence_t *list);

// Removes from `user`'s list every sentence whose defining object is
// `owner`, releasing each; every one removed sets illegal_sentence_action
// (actions.h) to 2, so that a running action that returns 0 afterwards is
// caught.
void remove_sent(object_t *owner, object_t *user);
