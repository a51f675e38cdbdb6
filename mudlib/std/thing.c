// thing.c — what every portable (or at least visible) object inherits.
//
// A thing has a name it answers to (id), a short description used in
// lists ("a brass lantern"), a long one shown by "look at", and says
// whether it can be picked up.

string *names = ({ });
string short_desc = "a thing";
string long_desc = "You see nothing special.\n";
int gettable = 1;

void add_name(string word) { names += ({ word }); }
void set_short(string text) { short_desc = text; }
void set_long(string text) { long_desc = text; }
void set_gettable(int flag) { gettable = flag; }

int id(string word) { return member_array(word, names) != -1; }
string short() { return short_desc; }
string long() { return long_desc; }
int query_gettable() { return gettable; }

// Things move themselves: move_object always moves the current object.
void move(mixed dest) { move_object(dest); }
