// shutdown.cpp — requested, immediate and slow shutdown.
#include "driver/shutdown.h"

#include <cstdlib>

#include "backend/backend.h"

int Velmor_is_being_shut_down = 0;

void startshutdownVelmor() { Velmor_is_being_shut_down = 1; }

void shutdownVelmor(int exit_code) {
  // In this order, as each subsystem arrives:
  //   shout "Velmor driver shouts: shutting down immediately.\n" to all users;
  //   save the domain and author statistics;
  ipc_remove();
  //   close every efun socket in use (retrying close() on EINTR);
  //   flush the output of every connection not marked C_CLOSING;
  //   remove the swap file.
  std::exit(exit_code);
}

void slow_shut_down(int minutes) {
  // master::slow_shutdown(minutes) is called here once the master exists.
  // Without a master nothing more is done; a result other than the number 0
  // means the master has taken charge.  Only a result of 0 or a missing
  // function leads on to: with command_giver and current_object cleared for
  // the duration, shout "Velmor driver shouts: Out of memory.\n" to all
  // users, then startshutdownVelmor().
  (void)minutes;
}
