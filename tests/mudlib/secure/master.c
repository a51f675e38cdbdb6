// master.c — the master object of the test world.
//
// It answers the driver's applies with fixed rules that the test groups
// rely on (see README.md), and hands the preloading to /secure/runner.
#include <test_list.h>

#define RUNNER "/secure/runner"

// The last compile message and the last caught error, for the groups.
string last_compile_message;
string *compile_messages = ({ });
mixed nested_load;
mapping last_error, last_uncaught;

void create() {
}

string get_root_uid() {
    return "Root";
}

string get_bb_uid() {
    return "Backbone";
}

// /secure/ is Root's, /u/<name>/ is <name>'s, /nocreator/ gets no answer
// fit for a user id, everything else is the backbone's.
mixed creator_file(string file) {
    string *parts = explode(file, "/");
    if (sizeof(parts) > 1 && parts[0] == "secure")
        return "Root";
    if (sizeof(parts) > 2 && parts[0] == "u")
        return parts[1];
    if (sizeof(parts) > 1 && parts[0] == "nocreator")
        return 1;
    return "Backbone";
}

// Nothing under /denied/ may be loaded.
int valid_object(object ob) {
    return strsrch(file_name(ob), "/denied/") != 0;
}

int valid_seteuid(object ob, string euid) {
    return euid != "Forbidden";
}

// Objects named ".../noshadow..." may not be shadowed.
int valid_shadow(object target) {
    return strsrch(file_name(target), "noshadow") < 0;
}

int valid_override(string file, string efun_name, string main_file) {
    if (strsrch(file, "ce_override_raises") >= 0)
        error("valid_override refused to answer\n");
    if (strsrch(file, "ce_override_loads") >= 0)
        load_object("/obj/ce_good");
    return strsrch(file, "nooverride") < 0;
}

// /virtual/<anything> that has no file is a clone of /virtual/base that
// knows the name it was asked for; /virtual/none is nothing.
// Only the hiders may hide, and nobody else sees hidden objects.
int valid_hide(object ob) {
    return strsrch(file_name(ob), "/obj/hider") == 0;
}

mixed compile_object(string file) {
    object ob;
    if (strsrch(file, "/virtual/") != 0 || file == "/virtual/none")
        return 0;
    if (file == "/virtual/ce_broken")
        return load_object("/obj/ce_virtual_broken");
    ob = new("/virtual/base");
    ob->set_asked_for(file);
    return ob;
}

// Compile messages are kept for the groups and shown in the log.
// Files named ".../ce_log_raises..." make log_error raise after keeping
// the message; for ".../ce_log_loads..." it tries to load an object and
// keeps what that gave (query_nested_load()).
void log_error(string file, string message) {
    last_compile_message = message;
    compile_messages += ({ message });
    debug_message("compile: " + message[0..<2]);
    if (strsrch(file, "ce_log_raises") >= 0)
        error("[expected] log_error raised\n");
    if (strsrch(file, "ce_log_loads") >= 0)
        nested_load = catch (load_object("/obj/ce_good"));
}

mixed query_nested_load() {
    return nested_load;
}

string query_last_compile_message() {
    return last_compile_message;
}

// Every message since the last call, oldest first.
string *take_compile_messages() {
    string *m = compile_messages;
    compile_messages = ({ });
    return m;
}

// Caught errors are kept for the groups; an uncaught one is a test failure
// unless its message starts with "[expected]" or it comes from
// /obj/expected_error, which raises errors that no catch stops on purpose
// (those are kept as query_last_uncaught()).
mixed error_handler(mapping error, int caught) {
    if (caught) {
        last_error = error;
        return 0;
    }
    if (strsrch(error["error"], "*[expected]") == 0)
        return "expected uncaught error: " + error["error"];
    if (error["object"] && strsrch(file_name(error["object"]), "/obj/expected_error") == 0) {
        last_uncaught = error;
        return "expected uncaught error: " + error["error"];
    }
    return "UNCAUGHT " + error["error"];
}

mapping query_last_error() {
    return last_error;
}

mapping query_last_uncaught() {
    return last_uncaught;
}

void flag(string arg) {
    if (arg == "error")
        error("flag refused\n");
    RUNNER->add_flag(arg);
}

void crash(string message, object giver, object current) {
    debug_message("crash: " + message);
}

string *epilog(int eflag) {
    return RUNNER->start(TEST_GROUPS, eflag);
}

void preload(string file) {
    RUNNER->run_group(file);
}

// Only a world started with a port sees connections (test_resets.py).
object connect(int port) {
    return clone_object("/obj/visitor");
}
