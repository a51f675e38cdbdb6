// destroyer.c — tries to destruct another object from move_or_destruct.
object victim;

void set_victim(object ob) {
    victim = ob;
}

void move_or_destruct(object dest) {
    destruct(victim);
}

void move(object dest) {
    move_object(dest);
}
