// startup.h — the start-up sequence of the driver process and the
// process-wide state it sets up.
#pragma once

// Runs the whole start-up and then the backend loop; returns only if the
// backend ever returns (it does not).  Every start-up failure prints its
// message and exits with status -1.
int velmor_main(int argc, char **argv);

extern int boot_time;     // seconds since the epoch when start-up began
extern int current_time;  // the driver's "now"; the backend refreshes it
extern int comp_flag;     // -c / -d: the loader and program cache report progress
extern int e_flag;        // -e: passed to the master's epilog apply
extern int t_flag;        // -t: heart beats are not started at start-up

// e^(-i/900) for i = 0..4: the decay table of the load averages.
extern double consts[5];

// Shared string (one reference held here) sent when no command matched:
// the configured default fail message plus "\n", or "What?\n".
extern char *default_fail_message;
