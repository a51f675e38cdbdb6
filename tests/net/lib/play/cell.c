/* Gives whoever meets this object a knock command that answers with a fixed line. */
void init() { add_action("knock", "knock"); }
int knock(string arg) { write("knock knock\n"); return 1; }
