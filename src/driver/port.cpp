// port.cpp — clocks, random numbers and the current directory.
#include "driver/port.h"

#include <cstdlib>
#include <sys/resource.h>
#include <sys/time.h>

// Thin wrappers over C library and system calls for time, CPU use, the working directory, random
// numbers and the interval timer.
int get_current_time() { return static_cast<int>(time(nullptr)); }

const char *time_string(time_t t) { return ctime(&t); }

void init_usec_clock() {}

void get_usec_clock(long *seconds, long *microseconds) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  *seconds = tv.tv_sec;
  *microseconds = tv.tv_usec;
}

int get_cpu_times(unsigned long *seconds, unsigned long *microseconds) {
  struct rusage ru;
  if (getrusage(RUSAGE_SELF, &ru) == -1) return 0;
  *seconds = static_cast<unsigned long>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec);
  *microseconds = static_cast<unsigned long>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
  return 1;
}

char *get_current_dir(char *buf, int limit) {
  // A negative limit would become a huge size_t in the cast, so it is refused first.
  return limit > 0 ? getcwd(buf, static_cast<size_t>(limit)) : nullptr;
}

// drand48() stays below 1.0, so n = 6 gives at most 5.
int random_number(int n) { return static_cast<int>(drand48() * n); }

useconds_t ualarm(useconds_t value_us, useconds_t interval_us) noexcept {
  struct itimerval next{}, previous{};
  // setitimer rejects a microsecond field of 1000000 or more, so 2500000 is split into 2 s and
  // 500000 us.
  next.it_value.tv_sec = value_us / 1000000;
  next.it_value.tv_usec = value_us % 1000000;
  next.it_interval.tv_sec = interval_us / 1000000;
  next.it_interval.tv_usec = interval_us % 1000000;
  if (setitimer(ITIMER_REAL, &next, &previous) == -1) return static_cast<useconds_t>(-1);
  return static_cast<useconds_t>(previous.it_value.tv_sec * 1000000 + previous.it_value.tv_usec);
}
