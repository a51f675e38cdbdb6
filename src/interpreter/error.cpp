// error.cpp — the throw site of run-time errors.
#include "interpreter/error.h"
#include "interpreter/errors.h"

#include <cstdarg>
#include <cstdio>

int too_deep_error = 0;
int max_eval_error = 0;

void error(const char *fmt, ...) {
  char buf[1 + 2047 + 1];  // "*", at most 2047 characters of message, NUL
  buf[0] = '*';
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf + 1, sizeof buf - 1, fmt, ap);
  va_end(ap);
  error_handler(buf);
}
