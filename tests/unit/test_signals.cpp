// The signal handlers, each in a death-test child: installing them in the
// test process itself would replace the sanitizer's own handlers.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/config.h"
#include "driver/evalcost.h"
#include "driver/shutdown.h"
#include "driver/signals.h"
#include "values/stralloc.h"

namespace {

// The child's debug log goes to a directory that does not exist: messages
// then reach standard error only, which is what these tests read.
void install_in_child() {
  config_str[CFG_LOG_DIR] = int_alloc_cstring("/nonexistent-velmor-log");
  install_signal_handlers();
}

TEST(SignalsDeathTest, DeferredSignalsActAtTheSafePoint) {
  struct {
    int sig;
    const char *message;
  } cases[] = {
      {SIGTERM, "Process terminated"},
      {SIGINT, "Process interrupted"},
      {SIGHUP, "Hangup!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(
        {
          install_in_child();
          raise(c.sig);
          fprintf(stderr, "still running\n");
          check_pending_signals();
        },
        testing::KilledBySignal(SIGABRT),
        std::string("still running\n.*\\*\\*\\*\\*\\*\\*\\*\\* FATAL ERROR: ") + c.message +
            "\nVelmor driver attempting to exit gracefully.\n");
  }
}

TEST(SignalsDeathTest, Usr1ExitsWithMinusOne) {
  EXPECT_EXIT(
      {
        install_in_child();
        raise(SIGUSR1);
        check_pending_signals();
      },
      testing::ExitedWithCode(255), "Received SIGUSR1, calling exit\\(-1\\)\n");
}

TEST(SignalsDeathTest, HupRequestsShutdownOnceTheBackendRuns) {
  EXPECT_EXIT(
      {
        install_in_child();
        set_hup_requests_shutdown();
        raise(SIGHUP);
        check_pending_signals();
        check_pending_signals();  // nothing left pending
        exit(Velmor_is_being_shut_down == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SignalsDeathTest, Usr2SpendsTheBudgetAndStaysInstalled) {
  EXPECT_EXIT(
      {
        install_in_child();
        int ok = 1;
        for (int round = 0; round < 2; round++) {
          eval_cost = 1000;
          raise(SIGUSR2);
          ok &= eval_cost == 1;
        }
        raise(SIGPIPE);  // ignored
        check_pending_signals();
        exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SignalsDeathTest, FaultsCallFatalAtOnce) {
  struct {
    int sig;
    const char *message;
  } cases[] = {
      {SIGSEGV, "Segmentation fault"},
      {SIGBUS, "Bus error"},
      {SIGILL, "Illegal instruction"},
      {SIGABRT, "Aborted\\(IOT\\)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(
        {
          install_in_child();
          raise(c.sig);
          fprintf(stderr, "returned from the handler\n");
          exit(0);
        },
        testing::KilledBySignal(SIGABRT), std::string("FATAL ERROR: ") + c.message + "\n");
  }
}

// Recurses until the stack is exhausted; the addition after the call keeps
// it from becoming a loop.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return recurse(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

TEST(SignalsDeathTest, StackOverflowIsReportedOnTheAlternateStack) {
  EXPECT_EXIT(
      {
        install_in_child();
        exit(recurse(0));
      },
      testing::KilledBySignal(SIGABRT), "FATAL ERROR: Segmentation fault\n");
}

// Forks three children that exit at once and waits (without reaping) until
// none is left, zombies included; returns 0 when the handler reaped them.
int reap_children_check() {
  install_in_child();
  for (int i = 0; i < 3; i++)
    if (fork() == 0) _exit(0);
  for (int tries = 0; tries < 500; tries++) {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD) return 0;
    struct timespec ts = {0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return 1;
}

TEST(SignalsDeathTest, FinishedChildrenAreReaped) {
  EXPECT_EXIT(exit(reap_children_check()), testing::ExitedWithCode(0), "");
}

}  // namespace
