// A container players can climb into.
int id(string s) { return s == "box"; }
void move_to(object dest) { move_object(dest); }
