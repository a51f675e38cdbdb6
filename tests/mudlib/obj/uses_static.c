// uses_static.c — calls a static function of the simul_efun object, which
// is no simul_efun: does not compile.
int f() {
    return sefun_static();
}
