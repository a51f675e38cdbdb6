// env_log.c — the shared notebook of the environment helpers: each one
// writes what happened to it (init calls, actions, move_or_destruct) here,
// in the order it happened, and the group takes the lines.
string *lines = ({ });

void note(string line) {
    lines += ({ line });
}

string *take() {
    string *got = lines;
    lines = ({ });
    return got;
}

// The label an object goes by in the notes: its own, else its file name.
string label_of(object ob) {
    string l;
    if (!ob)
        return "0";
    l = ob->query_label();
    return l ? l : file_name(ob);
}
