// The start room.  It and the lamp in it both offer "look": the lamp's
// action is newer, so it is tried first.
void create() {
    clone_object("/play/lamp")->move_to(this_object());
    clone_object("/play/box")->move_to(this_object());
}
string short() { return "the hall"; }
void init() { add_action("look", "look"); }
int look(string arg) {
    if (arg == "hall") { write("A bare hall.\n"); return 1; }
    if (arg == "fn-hall") notify_fail((: "The hall's function for " + $(arg) + ".\n" :));
    if (arg == "fn-lamp") notify_fail("The hall has no " + arg + ".\n");
    if (arg == "both" || arg == "hall-only") notify_fail("The hall has no " + arg + ".\n");
    return 0;
}
