// master.c — the master of the network benchmark's world.  Every new
// connection gets its own clone of /user; everything is allowed.

object connect(int port) {
    return clone_object("/user");
}

string get_root_uid() { return "Root"; }
string get_bb_uid() { return "Backbone"; }
string creator_file(string file) { return "Bench"; }

string *epilog(int flag) { return ({ "/user" }); }
void preload(string file) { load_object(file); }

string error_handler(mapping err, int caught) {
    return (caught ? "Caught error: " : "Error: ") + err["error"];
}

mixed valid_read(string path, object ob, string fun) { return 1; }
mixed valid_write(string path, object ob, string fun) { return strsrch(path, "/log/") == 0; }
int valid_exec(object to, object from) { return 1; }
int valid_snoop(object snooper, object target) { return 0; }
int valid_hide(object ob) { return 1; }
int valid_object(object ob) { return 1; }
int valid_shadow(object target) { return 0; }
int valid_seteuid(object ob, string euid) { return 1; }
