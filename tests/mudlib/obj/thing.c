// thing.c — a plain object with two variables; its blueprint has a heart
// beat, which its first clone turns off.
int x, y;

void create(int a, int b) {
    x = a;
    y = b;
    if (!clonep())
        set_heart_beat(1);
}

void heart_beat() {
}

int *query_xy() {
    return ({ x, y });
}

int remove_euid() {
    return seteuid(0);
}
