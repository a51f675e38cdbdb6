// runner.c — runs the test groups that the master preloads.
//
// Every file /t/<group>.c is one group.  Preloading loads it and calls its
// run(); the group reports each check through check() (include/check.h).
// A group that must wait (for a heart beat, a call_out, a reset) calls
// wait_for(group) before run() returns and done(group) when it has
// finished.  Once every group has finished the world shuts down; a group
// that never finishes ends the run after the time limit with "TIMEOUT".

#define TIME_LIMIT 60

string *groups = ({ });
string *waiting = ({ });
string *flags = ({ });
int epilog_flag;
int started;

void create() {
    call_out("time_out", TIME_LIMIT);
}

void add_flag(string arg) {
    flags += ({ arg });
}

string *query_flags() {
    return flags;
}

int query_epilog_flag() {
    return epilog_flag;
}

string group_of(string file) {
    string *parts = explode(file, "/");
    string last = parts[sizeof(parts) - 1];
    if (strsrch(last, ".c") == strlen(last) - 2)
        last = last[0..<3];
    return last;
}

void maybe_finish() {
    if (started < sizeof(groups) || sizeof(waiting))
        return;
    debug_message("all groups done");
    shutdown(0);
}

string *start(string *files, int eflag) {
    groups = files;
    epilog_flag = eflag;
    return files;
}

void wait_for(string group) {
    waiting += ({ group });
}

void done(string group) {
    waiting -= ({ group });
    debug_message("done " + group);
    maybe_finish();
}

void run_group(string file) {
    string group = group_of(file);
    mixed err;
    started++;
    err = catch (load_object(file)->run());
    if (err)
        debug_message("FAIL " + group + " run: error " + err);
    if (member_array(group, waiting) < 0)
        debug_message("done " + group);
    maybe_finish();
}

// A client has connected (/obj/visitor): every group that defines visit()
// looks at the world now.
void visited() {
    foreach (string file in groups) {
        object ob = find_object(file);
        if (ob && function_exists("visit", ob))
            ob->visit();
    }
}

void time_out() {
    debug_message("TIMEOUT waiting for " + implode(waiting, ", "));
    shutdown(1);
}
