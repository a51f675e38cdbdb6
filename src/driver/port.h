// port.h — the small operating-system helpers: clocks, random numbers and
// the interval timer.  Plain wrappers; none raises error().
#pragma once

#include <ctime>
#include <unistd.h>

// time(NULL) as the driver's 32-bit count of seconds.
int get_current_time();

// The system's ctime() text of `t`, trailing newline included.  Points into
// static storage that the next call overwrites.
const char *time_string(time_t t);

// Nothing to set up on this platform; kept so callers need not know.
void init_usec_clock();

// The wall clock (gettimeofday).
void get_usec_clock(long *seconds, long *microseconds);

// User plus system CPU time of the process: seconds summed, microseconds
// summed separately (not carried into the seconds).  Returns 1, or 0 when
// the time cannot be read.
int get_cpu_times(unsigned long *seconds, unsigned long *microseconds);

// getcwd(): the current directory into `buf`, or null.
char *get_current_dir(char *buf, int limit);

// drand48() * n truncated toward zero: 0 .. n-1 for a positive n.
int random_number(int n);

// Arms the real-time interval timer (setitimer(ITIMER_REAL)) for `value_us`
// microseconds, then every `interval_us`, each count split into seconds and
// microseconds; returns the time the previous setting had left, in
// microseconds, or -1 when setitimer fails.  This definition takes the
// place of the C library's ualarm (same declaration, from <unistd.h>),
// which refuses counts of a second or more: the heart-beat timer needs two
// seconds.
useconds_t ualarm(useconds_t value_us, useconds_t interval_us) noexcept;
