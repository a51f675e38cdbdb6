// time_efuns.cpp — time, ctime, localtime and random.
//
// "Now" is the driver's clock current_time, which the backend refreshes once
// per heart-beat cycle; time() never reads the system clock itself, so all
// code run in one cycle sees the same second.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "driver/startup.h"
#include "efuns/efun.h"
#include "efuns/efun_args.h"
#include "values/array.h"
#include "values/stack.h"
#include "values/stralloc.h"

using namespace efun_args;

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

// localtime(t): ({ sec, min, hour, mday, mon, year, wday, yday, timezone,
// zone name }).
EFUN(localtime) {
  time_t t = static_cast<time_t>(sp->u.number);
  tzset();  // localtime_r need not set timezone and tzname itself
  struct tm tm {};
  if (!localtime_r(&t, &tm)) tm = {};
  array_t *a = allocate_array(10);
  const int32_t fields[9] = {tm.tm_sec,  tm.tm_min,  tm.tm_hour, tm.tm_mday,
                             tm.tm_mon,  tm.tm_year + 1900, tm.tm_wday, tm.tm_yday,
                             static_cast<int32_t>(timezone)};
  for (int i = 0; i < 9; i++) a->item[i] = make_number(fields[i]);
  const char *zone = tzname[tm.tm_isdst > 0 ? 1 : 0];
  svalue &name = a->item[9];
  name.type = T_STRING;
  name.subtype = STRING_MALLOC;
  name.u.string = int_string_copy(zone ? zone : "");
  svalue result{};
  result.type = T_ARRAY;
  result.u.arr = a;
  put_refed(sp, result);
}

EFUN(random) {
  int32_t n = sp->u.number;
  // drand48() < 1, so the product truncates to 0 .. n - 1.
  put_number(sp, n > 0 ? static_cast<int32_t>(drand48() * n) : 0);
}
