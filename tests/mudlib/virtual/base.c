// base.c — what the master's compile_object clones for a virtual object.
string asked;

void set_asked_for(string file) {
    asked = file;
}

string query_asked_for() {
    return asked;
}

object query_self() {
    return this_object();
}
