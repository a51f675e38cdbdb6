// master.c — the master object of the demo world.
//
// The driver asks the master whenever it needs a decision that belongs to
// the world rather than to the driver: which object a new connection
// belongs to, who owns a newly loaded file, and what may be read, written,
// snooped or exec'd.  This master trusts everything inside the world.

// Every new connection gets a fresh login object, which asks for a name.
object connect(int port) {
    return clone_object("/obj/login");
}

// User ids: the master is root; every other object is owned by the
// directory it lives in ("std", "obj", "rooms", ...).
string get_root_uid() { return "Root"; }
string get_bb_uid() { return "Backbone"; }

string creator_file(string file) {
    string *parts = explode(file, "/");
    if (sizeof(parts) < 2) return "Nobody";
    if (parts[0] == "secure") return "Root";
    return capitalize(parts[0]);
}

// Files loaded before the first player arrives.
string *epilog(int flag) {
    return ({ "/rooms/square" });
}

void preload(string file) {
    load_object(file);
}

// Errors: shown to the player who caused them (if any), logged in full.
// Compile errors go to the debug log (there is no log_error here).
string error_handler(mapping err, int caught) {
    object who = this_player();
    string where = err["program"] ? " in /" + err["program"] : "";
    if (who && !caught)
        tell_object(who, "Something went wrong" + where + ": " + err["error"]);
    return (caught ? "Caught error: " : "Error: ") + err["error"];
}

// Everything in the world may be read; files are written only under
// /log and /data.
mixed valid_read(string path, object ob, string fun) { return 1; }
mixed valid_write(string path, object ob, string fun) {
    if (strsrch(path, "/log/") == 0 || strsrch(path, "/data/") == 0) return 1;
    return 0;
}

// Only the login object hands a connection on, and nobody snoops.
int valid_exec(object to, object from) {
    return from->is_login();
}
int valid_snoop(object snooper, object target) { return 0; }

int valid_hide(object ob) { return 1; }
int valid_object(object ob) { return 1; }
int valid_shadow(object target) { return 0; }
int valid_seteuid(object ob, string euid) { return 1; }
