// sefun_base.c — functions the simul_efun object inherits; its public ones
// are simul_efuns too.

string sefun_inherited() {
    return "inherited";
}
