// add_message.h — output to an object's connection.
//
// Owned by the connection module.  add_message queues `len` bytes of `text`
// (a Marl string: no NUL inside) for `ob`'s connection.  A null or
// destructed object, one without a connection, or one whose connection is
// closing or net-dead gets nothing queued: the text goes to the driver's
// standard error with a leading "]".  Shadows of `ob` may take the text
// (catch_tell) and a snooper sees it, so this may call Marl code and raise.
//
// Everything the environment code sends goes through tell_object
// (messages.h), which comes here for connected objects.
#pragma once

struct object_t;

void add_message(object_t *ob, const char *text, int len);
