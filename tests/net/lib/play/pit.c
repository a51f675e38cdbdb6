// Entering drops a living visitor into the cell at once, from inside init.
void create() { clone_object("/play/spike")->move_to(this_object()); }
void init() {
    add_action("climb", "climb");
    tell_object(this_player(), "You fall through the pit.\n");
    this_player()->move_to("/play/cell");
}
int climb(string arg) { write("climbed\n"); return 1; }
