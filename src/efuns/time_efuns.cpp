// time_efuns.cpp — time, ctime, localtime and random.
//
// "Now" is the driver's clock current_time, which the backend refreshes once
// per heart-beat cycle; time() never reads the system clock itself, so all
// code run in one cycle sees the same second.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "efuns/efun.h"
#include "efuns/efun_args.h"
#include "values/stack.h"
#include "values/stralloc.h"

using namespace efun_args;

// The driver's clock.  Start-up and the backend own and set it; this weak
// definition only stands in until the module that owns it is linked.
extern int current_time;
__attribute__((weak)) int current_time = 0;

EFUN(time) { push_number(current_time); }

EFUN(ctime) {
  time_t t = static_cast<time_t>(sp->u.number);
  char buf[64];  // ctime_r needs 26
  const char *text = ctime_r(&t, buf);
  if (!text) {
    put_constant_string(sp, "");
    return;
  }
  size_t len = std::strlen(text);
  if (len > 0 && text[len - 1] == '\n') len--;
  put_malloced_string(sp, int_string_copy_n(text, len));
}

EFUN(random) {
  int32_t n = sp->u.number;
  // drand48() < 1, so the product truncates to 0 .. n - 1.
  put_number(sp, n > 0 ? static_cast<int32_t>(drand48() * n) : 0);
}
