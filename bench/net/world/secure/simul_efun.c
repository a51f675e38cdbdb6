// simul_efun.c — the network benchmark's world needs no simulated efuns.
void create() {
}
