// scanned.c — notes in /obj/scan_log every reset and clean_up that it gets.
// A clone is labelled by the argument of its create, the blueprint by its
// file name; clean_up asks to be called again.
string label;

void create(string name) {
    label = name || file_name(this_object());
}

// A call like any other: afterwards the object is no longer in its
// reset state.
void touch() {
}

void reset() {
    "/obj/scan_log"->note(label, "reset");
}

int clean_up(int arg) {
    "/obj/scan_log"->note(label, "clean_up(" + arg + ")");
    return 1;
}
