// debug.h — the debug log and the last-resort exit.
//
// debug_message writes to the debug log (truncated at the first message of
// each run, appended to afterwards) and to standard error, flushing both.
// When the log cannot be opened the text still reaches standard error and
// the driver goes on; the first such failure is reported on standard error.
// The log's path comes from the configuration and is relative to the mudlib
// directory; it is fixed by the first call.
// fatal never returns: it reports, calls the master's crash apply and aborts
// with the default SIGABRT action (a core image).  A fatal error raised
// while one is being handled aborts at once.  Neither raises error().
#pragma once

void debug_message(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
