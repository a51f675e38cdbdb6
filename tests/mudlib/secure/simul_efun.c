// simul_efun.c — the simulated efuns of the test world.  simul_efun.c.v2 is
// the copy the simul_efun group switches to (without sefun_gone) before it
// reloads this object.
inherit "/secure/sefun_base";

int sefun_version() {
    return 1;
}

int sefun_gone() {
    return 1;
}

// What a simul_efun sees of its caller.
mixed *sefun_echo(mixed x) {
    return ({ previous_object(), origin(), x });
}

// Not a simul_efun: static.
static int sefun_static() {
    return 1;
}

// Overrides the efun; efun:: still reaches it.
string capitalize(string s) {
    return "CAP:" + efun::capitalize(s);
}
