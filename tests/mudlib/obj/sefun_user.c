// sefun_user.c — calls simul_efuns from compiled code.
mixed *echo(mixed x) {
    return sefun_echo(x);
}
