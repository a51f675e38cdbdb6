// selfdest.c — destructs itself while it is being created.
void create() {
    destruct(this_object());
}
