// debug.h — the debug log and the last-resort exit.
//
// debug_message writes to the debug log (truncated at the first call of each
// run, appended to afterwards) and to standard error.  When the log cannot be
// opened the text still reaches standard error and the driver goes on.
// fatal never returns: it reports, calls the master's crash apply and aborts.
// Neither raises error().
#pragma once

void debug_message(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
