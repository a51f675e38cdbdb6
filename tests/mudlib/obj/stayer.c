// stayer.c — has no move_or_destruct: it goes with its container.
void create() {
}

void move(object dest) {
    move_object(dest);
}
