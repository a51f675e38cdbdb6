// printer_pending.cpp — stand-ins for the entry points that formatted
// output calls in modules not linked in yet (funptr_view.h, printf_output.h).
//
// Each is a weak definition: the owning module's own definition replaces it
// at link time without any edit here.
#include <cstdio>

#include "driver/debug.h"
#include "efuns/funptr_view.h"
#include "efuns/printf_output.h"

#define PENDING __attribute__((weak))

// No function pointer can exist before its module, so reaching this is a
// driver fault.
PENDING funptr_print_view describe_funptr(const funptr_t *) {
  fatal("describe_funptr: function pointers are not built yet\n");
}

// Until the message path exists, printf's text goes to standard output.
PENDING void print_to_command_giver(const char *text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}
