// room.c — somewhere to put things.
void create() {
}

void move(object dest) {
    move_object(dest);
}
