/* Once placed by move_to, offers a touch command to whoever meets it. */
void move_to(object dest) { move_object(dest); }
void init() { add_action("touch", "touch"); }
int touch(string arg) { write("ouch\n"); return 1; }
