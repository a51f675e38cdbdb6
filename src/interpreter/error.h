// error.h — raising run-time errors.
//
// error() formats its message, prefixes "*" and hands it to error_handler
// (errors.h), which reports it and unwinds as a C++ exception (marl_error)
// to the innermost error context.  errors.cpp is the one throw site for
// Marl-visible errors; nothing else throws marl_error.  No exception may
// cross a signal handler, a destructor or a C library callback.
#pragma once

#include <string>

// The flags that make the error being raised uncatchable.
extern int too_deep_error;
extern int max_eval_error;

struct marl_error {
  std::string message;  // with the leading '*'
};

[[noreturn]] void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
