// leaver.c — leaves a container that is being destructed.
void move_or_destruct(object dest) {
    move_object(dest ? dest : load_object("/obj/room"));
}

void move(object dest) {
    move_object(dest);
}
