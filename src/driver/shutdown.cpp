// shutdown.cpp — requested, immediate and slow shutdown.
#include "driver/shutdown.h"

#include <cstdlib>

#include "backend/backend.h"
#include "backend/comm.h"
#include "interpreter/error.h"
#include "interpreter/error_context.h"
#include "interpreter/frame.h"
#include "objects/master.h"
#include "objects/messages.h"

int Velmor_is_being_shut_down = 0;

void startshutdownVelmor() { Velmor_is_being_shut_down = 1; }

namespace {

// A driver shout reaches every user, the one whose command asked for it
// too (shout_string leaves out the command giver).  A catch_tell that
// fails is reported as usual and ends only this shout: the shutdown goes on.
void shout_to_everyone(const char *text) {
  object_t *saved_giver = command_giver, *saved_current = current_object;
  command_giver = current_object = nullptr;
  {
    error_context ctx;
    try {
      shout_string(text);
    } catch (const marl_error &) {
      ctx.restore();
    }
  }
  command_giver = saved_giver;
  current_object = saved_current;
}

}  // namespace

void shutdownVelmor(int exit_code) {
  // In this order, as each subsystem arrives:
  shout_to_everyone("Velmor driver shouts: shutting down immediately.\n");
  //   save the domain and author statistics;
  ipc_remove();
  //   close every efun socket in use (retrying close() on EINTR);
  // The waiting output of every connection goes out before the exit, so that
  // a player sees what was written to it just before the shutdown (a
  // shutdown() called from a command or a logon); without this the text
  // stayed in the connection's ring and was lost.  Closing and net-dead
  // connections are skipped by conn_flush.
  for (int i = 0; i < max_users; i++)
    if (all_users[i]) conn_flush(all_users[i]);
  //   remove the swap file.
  std::exit(exit_code);
}

void slow_shut_down(int minutes) {
  // Without a master nothing more is done; a result other than the number 0
  // means the master has taken charge.
  if (master_slow_shutdown(minutes)) return;
  shout_to_everyone("Velmor driver shouts: Out of memory.\n");
  startshutdownVelmor();
}
