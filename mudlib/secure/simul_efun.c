// simul_efun.c — the simulated efuns of the demo world (none yet).

void create() {
}
