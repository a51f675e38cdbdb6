// life_sefun.c — calls simul_efuns; the lifecycle group compiles it before
// the simul_efun object is reloaded and again afterwards.
mixed *echo(mixed x) {
    return sefun_echo(x);
}

int version() {
    return sefun_version();
}
