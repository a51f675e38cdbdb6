// actions.h — actions (verbs that objects offer to the living objects near
// them) and the action parser that matches a command line against them.
//
// An action lives in the list (`sent`) of the living object that may use
// it, not in the object that defined it; add_action puts it there while that
// living object is command_giver (during init, normally).  Moving and
// destruction take actions away again (sentence.h remove_sent).
//
// The parser walks command_giver's list newest first and calls the function
// of every matching action with the argument, until one returns anything but
// 0.  While it runs, `last_verb` is the verb query_verb() reports.  A verb
// function that returns 0 after actions were removed from under the walk
// (remove_action, or an object that moved or was destructed) is an error,
// since the walk cannot go on through a changed list.
//
// Everything here that calls into Marl code may raise error().
#pragma once

struct object_t;
struct svalue;

// The verb of the action being run (a shared string owned here), or null
// outside an action.
extern char *last_verb;
// 0; 1 after remove_action, 2 after actions were removed because their
// object moved or was destructed, during the current action call.
extern int illegal_sentence_action;

// Adds an action for command_giver, defined by the current object (see the
// rules in actions.cpp).  `function` is a string (a name) or a function
// pointer; the verb is copied; `flags` are ACTION_PREFIX / ACTION_NOSPACE.
// Silently does nothing when the rules refuse.  Never raises.
void add_action(const svalue *function, const char *verb, int flags);

// 1 when `ob`'s program defines `fun` as a static or private function: one
// that a call from another object (an action's call among them) cannot
// reach.  0 for a public, protected or undefined one.  Runs no Marl code and
// never raises.
int is_static(const char *fun, object_t *ob);

// Removes from command_giver's list (the current object's without one) the
// first action that the current object defined with function name
// `function` and verb `verb`.  1 when one was removed, else 0.  Never raises.
int remove_action(const char *function, const char *verb);

// The action parser for command_giver.  1 when an action took the command,
// 0 otherwise (the fail message has then been told, except for an empty
// command).  May raise.
int user_parser(const char *command);
// user_parser with command_giver set to `ob` for the duration.
int parse_command(const char *command, object_t *ob);

// The command efun: the current object gives `command` as its own command.
// Returns the evaluation cost spent when an action took it, else 0.  Raises
// "Too long command.\n" for 1000 characters or more.
int command_for_object(const char *command);

// Longest command accepted by command_for_object, plus one.
constexpr int MAX_OBJECT_COMMAND = 1000;
// Longest first word kept as the verb of an action that matched by prefix.
constexpr int MAX_VERB_COPY = 99;
