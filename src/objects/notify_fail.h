// notify_fail.h — the message a user is told when no action takes a
// command.
//
// The message belongs to command_giver's connection (interactive_t
// fail_message, a shared string, or a counted function pointer with
// C_FAIL_FUNCTION set).  An object without a connection has none, and is
// told nothing when its command fails.
#pragma once

struct interactive_t;
struct funptr_t;

// Replaces command_giver's fail message by a shared copy of `text`.
// Nothing without a command giver that has a connection.  Never raises.
void set_notify_fail_message(const char *text);
// The same with a function pointer (one reference is taken).
void set_notify_fail_function(funptr_t *f);
// Releases the connection's fail message.  Never raises.
void clear_notify(interactive_t *ip);

// Tells command_giver that no action took its command: the stored message
// (a function's string result), else the configured default fail message
// followed by "\n", else "What?\n".  The stored message is released.  May
// raise (tell_object may call Marl code).
void notify_no_command();
