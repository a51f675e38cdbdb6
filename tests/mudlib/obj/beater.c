// beater.c — counts its heart beats; fails in one when asked to.
int beats, fail;

void create() {
    set_heart_beat(1);
}

void heart_beat() {
    beats++;
    if (fail)
        error("[expected] a failing heart beat\n");
}

int query_beats() {
    return beats;
}

void set_fail() {
    fail = 1;
}
