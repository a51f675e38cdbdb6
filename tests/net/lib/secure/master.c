// The master of the connection tests.  The port a client connects to picks
// the object it gets: see connect().
string get_root_uid() { return "Root"; }
string get_bb_uid() { return "Backbone"; }
string creator_file(string file) { return "Tester"; }
mixed valid_read(string path, object ob, string fun) { return 1; }
mixed valid_write(string path, object ob, string fun) { return 1; }
int valid_hide(object ob) { return 1; }
int valid_snoop(object snooper, object target) { return snooper->query_name() != "nosnoop"; }

// Ports are numbered by the test configuration: the first is the telnet
// port of ordinary users; the others are named by query_port_role().
object connect(int port) {
    string role = "/roles"->role(port);
    if (role == "ascii") return clone_object("/ascii_user");
    if (role == "binary") return clone_object("/binary_user");
    if (role == "closer") return clone_object("/closer");
    if (role == "master") return this_object();
    if (role == "taken") {
        object *u = users();
        return sizeof(u) ? u[0] : 0;
    }
    if (role == "none") return 0;
    if (role == "player") return clone_object("/play/player");
    return clone_object("/user");
}

string error_handler(mapping err, int caught) {
    if (this_player() && !caught) tell_object(this_player(), "ERROR: " + err["error"]);
    return "Error: " + err["error"];
}
