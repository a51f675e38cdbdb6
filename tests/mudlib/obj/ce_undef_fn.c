// ce_undef_fn.c — a prototype never defined and called, and a call to
// an unknown function.
int later(int x);
int f() {
    return later(1) + nowhere(2);
}
