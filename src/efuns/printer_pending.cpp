// printer_pending.cpp — stand-ins for the entry points that formatted
// output calls in modules not linked in yet (printf_output.h).
//
// Each is a weak definition: the owning module's own definition replaces it
// at link time without any edit here.
#include <cstdio>

#include "driver/debug.h"
#include "efuns/printf_output.h"

#define PENDING __attribute__((weak))

// Until the message path exists, printf's text goes to standard output.
PENDING void print_to_command_giver(const char *text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}
