// signals.h — the driver's signal handlers.
//
// Handlers do as little as a handler safely can.  SIGUSR2 stores 1 into
// eval_cost; SIGCHLD reaps finished children; SIGPIPE is ignored (the write
// then fails with EPIPE).  SIGTERM, SIGINT, SIGHUP and SIGUSR1 only record
// that they arrived: their real action (fatal(), or the SIGUSR1 exit) runs
// from check_pending_signals(), which the backend calls at a point where
// the driver's data is consistent.  SIGSEGV, SIGBUS, SIGILL and SIGABRT
// cannot wait: they call fatal() at once, on an alternate stack so that a
// stack overflow can still be reported.  Handlers stay installed after they
// run.  Nothing here raises error().
#pragma once

// Installs every handler.  Done by start-up just before the backend loop
// (and never at static initialisation, so that a sanitizer's own SIGSEGV
// reporting stays in place for the unit tests).
void install_signal_handlers();

// Performs the action of every recorded SIGTERM, SIGINT, SIGHUP or SIGUSR1:
// fatal("Process terminated"), fatal("Process interrupted"), fatal("Hangup!")
// (or a requested shutdown, see below), or "Received SIGUSR1, calling
// exit(-1)\n" and exit(-1).  Returns when nothing is pending.
void check_pending_signals();

// From now on SIGHUP requests an orderly shutdown (startshutdownVelmor)
// instead of ending the process; the backend calls this when its loop starts.
void set_hup_requests_shutdown();
