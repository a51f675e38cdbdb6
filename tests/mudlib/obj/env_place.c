// env_place.c — a room for the environment tests: it notes its init calls
// and may send whoever enters somewhere else at once.
#define LOG "/obj/env_log"

string label;
object trap;

void setup(string l) { label = l; }
string query_label() { return label; }
int id(string name) { return name == label; }
void set_trap(object dest) { trap = dest; }

void init() {
    LOG->note("init " + label + " tp " + LOG->label_of(this_player()));
    if (trap)
        this_player()->move(trap);
}

void move(mixed dest) { move_object(dest); }
