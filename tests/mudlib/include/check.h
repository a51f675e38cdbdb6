// check.h — the reporting helper of the test groups (see README.md).
//
// check(name, got, want) compares the two values by their printed form
// (sprintf "%O"), so arrays and mappings compare by content, and writes
//     ok <group> <name>
// or
//     FAIL <group> <name>: got <got>, want <want>
// to the debug log.

#define RUNNER "/secure/runner"

static string check_group() {
    string *parts = explode(explode(file_name(this_object()), "#")[0], "/");
    return parts[sizeof(parts) - 1];
}

static void check(string name, mixed got, mixed want) {
    string g = sprintf("%O", got), w = sprintf("%O", want);
    if (g == w)
        debug_message("ok " + check_group() + " " + name);
    else
        debug_message("FAIL " + check_group() + " " + name + ": got " + g + ", want " + w);
}

// The group waits for something to happen later; finished() ends it.
static void wait_here() {
    RUNNER->wait_for(check_group());
}

static void finished() {
    RUNNER->done(check_group());
}
