// simul_efun.c — the simulated efuns of the demo world.
//
// A function defined here can be called from every object of the world as
// if it were built into the driver.

// The driver hands a command function everything after the first space
// that follows the verb: "get  apple" gives " apple".  Only the spaces at
// the end are gone.  These two tidy such an argument.

// The words of `arg` with one space between them, or 0 if there are none:
// "  at   the fountain" becomes "at the fountain".  For arguments that name
// something.
string tidy_arg(string arg) {
    string *words;
    if (!arg) return 0;
    words = filter(explode(arg, " "), (: $1 != "" :));
    return sizeof(words) ? implode(words, " ") : 0;
}

// `text` without its leading spaces, or 0 if nothing else is left.  For
// what a player says, whose spacing is otherwise theirs.
string skip_spaces(string text) {
    if (!text) return 0;
    while (strlen(text) && text[0] == ' ') text = text[1..];
    return strlen(text) ? text : 0;
}

void create() {
}
