// config_efuns.cpp — get_config: the settings read from the configuration
// file at start-up, by slot (driver/config.h get_config_item).
#include "driver/config.h"
#include "efuns/efun.h"
#include "efuns/efun_args.h"
#include "interpreter/error.h"

using namespace efun_args;

// The string slots come back as constant strings: the configuration table
// outlives every value.
EFUN(get_config) {
  svalue v;
  if (!get_config_item(&v, sp->u.number)) error("Bad argument to get_config()\n");
  *sp = v;  // the argument was an integer: nothing to release
}
