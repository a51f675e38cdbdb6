// shutdown.cpp — requested, immediate and slow shutdown.
#include "driver/shutdown.h"

#include <cstdlib>

int Velmor_is_being_shut_down = 0;

void startshutdownVelmor() { Velmor_is_being_shut_down = 1; }

void shutdownVelmor(int exit_code) {
  // In this order, as each subsystem arrives:
  //   shout "Velmor driver shouts: shutting down immediately.\n" to all users;
  //   save the domain and author statistics;
  //   close the listening ports;
  //   close every efun socket in use (retrying close() on EINTR);
  //   flush the output of every connection not marked C_CLOSING;
  //   remove the swap file.
  std::exit(exit_code);
}

void slow_shut_down(int minutes) {
  // master::slow_shutdown(minutes) is called here once the master exists;
  // any result other than the number 0 means the master has taken charge and
  // nothing more is done.
  (void)minutes;
  // With command_giver and current_object cleared for the duration,
  // "Velmor driver shouts: Out of memory.\n" is shouted to all users here.
  startshutdownVelmor();
}
