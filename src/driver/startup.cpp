// startup.cpp — placeholder until the process shell lands.
#include "driver/startup.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "driver/debug.h"

void debug_message(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
}

void fatal(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::abort();
}

int velmor_main(int, char **) { return -1; }
