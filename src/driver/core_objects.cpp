// core_objects.cpp — loading the simul_efun and master objects.
//
// The simul_efun object comes first, while there is no master: it and the
// master itself get the user ids of "NONAME", and the master is loaded
// without asking valid_object of anyone.
#include "driver/core_objects.h"

#include "driver/config.h"
#include "interpreter/simul_efun.h"
#include "objects/master.h"

void load_core_objects() {
  init_simul_efun(config_str[CFG_SIMUL_EFUN_FILE]);
  init_master(master_file_name);
}
