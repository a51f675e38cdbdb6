// life_log.c — the notebook of the lifecycle group: the environment
// helpers' notebook (an object of its own, so the two groups' lines never
// mix), with a look at the lines still in it.
inherit "/obj/env_log";

// The lines noted so far that begin with `prefix`, left in the notebook.
string *peek(string prefix) {
    return filter(lines, (: strsrch($1, $(prefix)) == 0 :));
}
