// life_log.c — the notebook of the lifecycle group: its helpers write what
// happens to them here, in order, and the group takes the lines.
string *lines = ({ });

void note(string line) {
    lines += ({ line });
}

string *take() {
    string *got = lines;
    lines = ({ });
    return got;
}

// The lines noted so far that begin with `prefix`, left in the notebook.
string *peek(string prefix) {
    return filter(lines, (: strsrch($1, $(prefix)) == 0 :));
}

string label_of(object ob) {
    string l;
    if (!ob)
        return "0";
    l = ob->query_label();
    return l ? l : file_name(ob);
}
