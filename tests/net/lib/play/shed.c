// A room that can be destructed by its own action, with players inside.
void init() { add_action("raze", "raze"); }
int raze(string arg) {
    write("The shed collapses.\n");
    destruct(this_object());
    return 1;
}
