// core_objects.h — loading the two objects the driver cannot run without.
#pragma once

// Loads the simul_efun object (configured "simulated efun file") and then
// the master object (master_file_name).  Raises error() when either cannot
// be loaded; start-up then gives up.
void load_core_objects();
