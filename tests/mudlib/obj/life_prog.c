// life_prog.c — a program the lifecycle group destructs, reloads and
// edits: life_prog.c.v2 is its second version.  A clone may be asked to
// destruct an object (its blueprint) while it is created.
int version() {
    return 1;
}

void create(object victim) {
    if (victim)
        destruct(victim);
}
