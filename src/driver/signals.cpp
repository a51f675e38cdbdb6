// signals.cpp — installing the signal handlers and acting on them later.
#include "driver/signals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

#include "driver/debug.h"
#include "driver/evalcost.h"
#include "driver/shutdown.h"
#include "objects/master.h"

namespace {

volatile sig_atomic_t pending_term = 0;
volatile sig_atomic_t pending_int = 0;
volatile sig_atomic_t pending_hup = 0;
volatile sig_atomic_t pending_usr1 = 0;
volatile sig_atomic_t any_pending = 0;  // set after any of the four above

bool hup_requests_shutdown = false;

// fatal() formats and writes through stdio; 64 KiB leaves room for that (and
// for a sanitizer build's larger frames) when the main stack is exhausted.
alignas(16) char alternate_stack[1 << 16];

void sig_usr1(int) {
  pending_usr1 = 1;
  any_pending = 1;
}
void sig_usr2(int) { eval_cost = 1; }
void sig_term(int) {
  pending_term = 1;
  any_pending = 1;
}
void sig_int(int) {
  pending_int = 1;
  any_pending = 1;
}
void sig_hup(int) {
  pending_hup = 1;
  any_pending = 1;
}
void sig_iot(int) { fatal("Aborted(IOT)"); }
void sig_bus(int) { fatal("Bus error"); }
void sig_segv(int) { fatal("Segmentation fault"); }
void sig_ill(int) { fatal("Illegal instruction"); }

void sig_cld(int) {
  int saved_errno = errno;
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | flags;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void install_signal_handlers() {
  stack_t ss{};
  ss.ss_sp = alternate_stack;
  ss.ss_size = sizeof alternate_stack;
  ss.ss_flags = 0;
  sigaltstack(&ss, nullptr);

  // SIGFPE keeps its default action.  No driver arithmetic traps (integer
  // division goes through the checked helpers), and a handler that merely
  // returned would re-run the faulting instruction for ever.
  install(SIGUSR1, sig_usr1, 0);
  install(SIGUSR2, sig_usr2, 0);
  install(SIGTERM, sig_term, 0);
  install(SIGINT, sig_int, 0);
  install(SIGABRT, sig_iot, SA_ONSTACK);
  install(SIGHUP, sig_hup, 0);
  install(SIGBUS, sig_bus, SA_ONSTACK);
  install(SIGSEGV, sig_segv, SA_ONSTACK);
  install(SIGILL, sig_ill, SA_ONSTACK);
  install(SIGCHLD, sig_cld, SA_NOCLDSTOP);
  std::signal(SIGPIPE, SIG_IGN);
}

void set_hup_requests_shutdown() { hup_requests_shutdown = true; }

void check_pending_signals() {
  if (!any_pending) return;
  any_pending = 0;
  if (pending_usr1) {
    pending_usr1 = 0;
    master_crash("Host machine shutting down", nullptr, nullptr);
    debug_message("Received SIGUSR1, calling exit(-1)\n");
    std::exit(-1);
  }
  if (pending_term) {
    pending_term = 0;
    fatal("Process terminated");
  }
  if (pending_int) {
    pending_int = 0;
    fatal("Process interrupted");
  }
  if (pending_hup) {
    pending_hup = 0;
    if (!hup_requests_shutdown) fatal("Hangup!");
    startshutdownVelmor();
  }
}
