// master.c — the master object of the demo world.  It grants every
// permission the driver asks for; more applies arrive as the world grows.

void create() {
}

// The user id of the master itself and of the objects of /secure.
string get_root_uid() {
    return "Root";
}

// The user id that objects loaded on behalf of the world itself share.
string get_bb_uid() {
    return "Backbone";
}

// Objects under /secure belong to Root, everything else to Backbone.
string creator_file(string file) {
    if (file[0..7] == "/secure/")
        return "Root";
    return "Backbone";
}

int valid_seteuid(object ob, string euid) {
    return 1;
}

// No files are preloaded yet.
string *epilog(int load_empty) {
    return ({ });
}

void preload(string file) {
    catch (load_object(file));
}

void log_error(string file, string message) {
    debug_message(message[0..<2]);
}
