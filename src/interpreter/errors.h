// errors.h — what happens when an error is raised: catch, the report to the
// master object, tracebacks to the debug log and as values.
//
// error() (error.h) formats the message and hands it to error_handler,
// which runs at the point of the raise, while the stacks still show where
// it happened: it reports to the master's error_handler apply (or the debug
// log), sets catch_value for a catch, and then throws marl_error, which
// unwinds to the innermost error context (error_context.h).
//
// Uncatchable: with max_eval_error or too_deep_error set, a catch re-raises
// "Can't catch eval cost too big error.\n" / "Can't catch too deep
// recursion error.\n" to its enclosing context.  While the report runs, the
// call depth limit and the value stack limit are raised by a small reserve
// so that the report of "Too deep recursion.\n" and "stack overflow\n"
// itself has room.
//
// With no error context open at all (driver code that did not open one, or
// unit tests) the marl_error is thrown to the caller without a report.
#pragma once

#include "values/svalue.h"

struct program_t;

// The caught value on its way from the raise to the catch; 0 between
// catches, 1 while a catch body runs.
extern svalue catch_value;

// Counts errors being handled (recursion guard).
extern int num_error;

// Hooks for the modules that keep per-evaluation state of their own; null
// until they set them.  Neither may raise.
//   error_state_reset: at every error, caught or not (the loader clears its
//     destruct restriction and its count of objects made this evaluation).
//   uncaught_error_done: after the report of an uncaught error (the backend
//     turns off the heart beat of an object whose heart beat failed, and
//     tells its interactive owner).
extern void (*error_state_reset)();
extern void (*uncaught_error_done)();

// `message` starts with '*'.  Never returns.
[[noreturn]] void error_handler(const char *message);
// Unwinds to the innermost context if it belongs to a catch (catch_value is
// already set); otherwise raises "Throw with no catch.\n".
[[noreturn]] void throw_error();

// The catch instruction: runs the body at `body` as a catch; leaves 0 or
// the caught value on the stack.  Raises the "Can't catch ..." errors.
void do_catch(const unsigned char *body, const unsigned char *after);

// The report to the master (or to the debug log).  Never raises.
void mudlib_error_handler(const char *message, bool caught);

// "%sprogram: /%s, object: /%s, file: %s\n" to the debug log.
void debug_message_with_location(const char *prefix);
// The trace of the running evaluation to the debug log.
void dump_trace();
// The trace as an array of mappings (refed), bottom frame first.
array_t *get_svalue_trace();

// The location text of an instruction ("/file:line" and the special
// texts).  Points into a static buffer overwritten by the next call.
const char *get_line_number(const unsigned char *at, const program_t *prog);
// File name (or the program name when unknown; borrowed) and line of the
// current instruction; null file and line 0 without a program.
void get_line_number_info(const char **file, int *line);
