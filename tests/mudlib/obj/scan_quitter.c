// scan_quitter.c — a clone made with another object as argument destructs
// that object and itself in its clean_up.  Notes its clean_up calls in
// /obj/scan_log, under its file name.
object victim;

void create(object ob) {
    victim = ob;
}

int clean_up(int arg) {
    "/obj/scan_log"->note(file_name(this_object()), "clean_up(" + arg + ")");
    if (victim)
        destruct(victim);
    destruct(this_object());
    return 1;
}
