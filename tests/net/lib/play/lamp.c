// Offers "look" in the hall, next to the hall's own.
int id(string s) { return s == "lamp"; }
void move_to(object dest) { move_object(dest); }
void init() { add_action("look", "look"); }
// Returning 0 passes the verb on to the hall's look. For "both" each sets its own failure text,
// the lamp first; "lamp-only" gets one from the lamp alone.
int look(string arg) {
    if (arg == "lamp") { write("A brass lamp.\n"); return 1; }
    if (arg == "any") { write("The lamp answers first.\n"); return 1; }
    if (arg == "fn-hall") notify_fail("The lamp shows no " + arg + ".\n");
    if (arg == "fn-lamp") notify_fail((: "The lamp's function.\n" :));
    if (arg == "both" || arg == "lamp-only") notify_fail("The lamp shows no " + arg + ".\n");
    return 0;
}
