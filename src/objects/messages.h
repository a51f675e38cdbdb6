// messages.h — text sent to objects: tell_object and the messages that
// reach the objects around a speaker (say, tell_room, shout, message,
// write).
//
// Every text goes to its object through tell_object: a connected object's
// connection gets it (add_message), any other object is offered it through
// its catch_tell apply.  Only living or connected objects hear say,
// tell_room and shout.  Walks over inventories hand each object its text
// in the inventory's order, working on a copy of the inventory taken
// before the first call, so that objects moving about during catch_tell
// never lead the walk into another room; an object that has left the room
// (or been destructed) in the meantime is passed over.
//
// All of these may call Marl code and raise error().
#pragma once

#include <cstddef>

struct object_t;
struct array_t;
struct svalue;

// The build's largest printable string.
constexpr int MAX_PRINTABLE_STRING = 10240;

// Raises "Printable strings limited to length of 10240.\n" for a longer
// text.
void check_printable(size_t len);

// The one way text reaches an object: null or destructed `ob`, or one with
// a connection: add_message (which writes "]" and the text to standard
// error when there is no connection to take it); otherwise catch_tell(text)
// in `ob`, origin driver.
void tell_object(object_t *ob, const char *text);

// `text` from command_giver (or the current object when that is living or
// connected) to the living or connected objects in its environment, the
// environment itself, and those it carries; never to the speaker, never to
// an object in `excluded` (null: none).  Checks the length.
void say(const char *text, array_t *excluded);

// `value` (number, string, object name or float) to every living or
// connected object in `room` that is not in `excluded` (null: none).
// Another kind raises "Bad argument 2 to tell_room()\n".
void tell_room(object_t *room, const svalue *value, array_t *excluded);

// `text` to every living object that has an environment, except
// command_giver.  Checks the length.
void shout_string(const char *text);

// receive_message(cls, message) in every living or connected object of
// `targets` (objects, or names of loaded visible objects; other elements
// are skipped) that is not in `excluded` (null: none).  With `recurse`, any
// other target passes the message on to its whole inventory (once).
void do_message(const svalue *cls, const svalue *message, array_t *targets, array_t *excluded,
                int recurse);

// The write efun: `value` printed for command_giver (a shadowing current
// object stands in when there is none).
void do_write(const svalue *value);
// `value` printed ("<NULL>" for null, numbers, strings, floats; "<ARRAY>",
// "OBJ(/name)", ... for the rest) and told to command_giver, or, when that
// object shadows another, to the bottom of its shadow chain.
void print_svalue(const svalue *value);
