// shutdown.h — the three ways the driver stops.
//
// Requested: startshutdownVelmor() sets the flag and the backend calls
// shutdownVelmor(0) at the top of its next cycle.  Immediate:
// shutdownVelmor(code) (the backend, the shutdown efun).  Slow:
// slow_shut_down(minutes) lets the master arrange it, or else requests one.
// None raises error().
#pragma once

// Set by startshutdownVelmor; the backend leaves its loop when it sees it.
extern int Velmor_is_being_shut_down;

void startshutdownVelmor();

// Tells the users, saves what must survive, closes every port and socket
// and exits with `exit_code`.
[[noreturn]] void shutdownVelmor(int exit_code);

// Asks the master to shut down in `minutes` minutes (memory is short); when
// the master does not take charge, tells the users and requests a shutdown.
void slow_shut_down(int minutes);
