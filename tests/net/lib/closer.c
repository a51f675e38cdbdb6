// A user whose connection the closing tests end: its client goes away, or
// one of its commands calls remove_interactive on itself.  From net_dead,
// and from the rest of that command, it tries the efuns of connections on
// itself and tells the watcher what each gave, in one line:
//   <stage>: interactive=..; ip=..; ...; exec_in=..
// The players it needs are named by the "pals" command.
string name = "closer";
object watcher, victim, spare;
int doom;  // destruct this object at the end of net_dead
string told = "";  // what reached catch_tell

string query_name() { return name; }

void logon() {
    enable_commands();
    move_object("/room");
    add_action("cmd_name", "name");
    add_action("cmd_pals", "pals");
    add_action("cmd_snoopon", "snoopon");
    add_action("cmd_ask", "ask");
    add_action("cmd_doom", "doom");
    add_action("cmd_kick", "kick");
    add_action("cmd_where", "where");
    add_action("cmd_quit", "quit");
    write("Closer\n");
}

int cmd_name(string arg) {
    name = arg;
    set_living_name(arg);
    write("named " + arg + "\n");
    return 1;
}

// pals <watcher> <victim> <spare>
int cmd_pals(string arg) {
    string *names = explode(arg, " ");
    watcher = find_living(names[0]);
    victim = find_living(names[1]);
    spare = find_living(names[2]);
    write("pals " + (watcher ? 1 : 0) + (victim ? 1 : 0) + (spare ? 1 : 0) + "\n");
    return 1;
}

int cmd_snoopon(string arg) {
    write("snooping " + (snoop(this_object(), find_living(arg)) ? arg : "0") + "\n");
    return 1;
}

// Text for this object while it has no connection.
void catch_tell(string text) { told += text; }

// What the snooped victim is sent, passed on to this object's connection.
void receive_snoop(string text) { receive("%" + text); }

void never(string line) { write("never [" + line + "]\n"); }
int cmd_ask(string arg) {
    write("ask " + input_to("never") + "\n");
    return 1;
}

int cmd_doom(string arg) { doom = 1; write("doomed\n"); return 1; }

string show(mixed v) {
    if (objectp(v)) return v == this_object() ? "me" : v->query_name();
    if (stringp(v)) return replace_string(v, "\n", "");
    return "" + v;
}

// The result of f, or the error it raised.
string attempt(function f) {
    mixed r;
    string err = catch (r = evaluate(f));
    return show(err ? err : r);
}

void probe(string stage) {
    object me = this_object();
    object twin = clone_object("/user2");
    string *got = ({
        "interactive=" + interactive(me),
        "ip=" + show(query_ip_number(me)),
        "name=" + show(query_ip_name(me)),
        "port=" + query_ip_port(me),
        "idle=" + attempt((: query_idle($(me)) >= 0 :)),
        "in_input=" + in_input(me),
        "input_to=" + input_to("never"),
        "snooper=" + show(query_snoop(me)),
        "snooping=" + show(query_snooping(me)),
        "snoop_victim=" + attempt((: snoop($(me), $(victim)) :)),
        "victim_snoop=" + attempt((: snoop($(victim), $(me)) :)),
        "unsnoop=" + attempt((: snoop($(me)) :)),
        "exec_out=" + attempt((: exec($(twin), $(me)) :)),
        "remove=" + remove_interactive(me),
    });
    destruct(twin);
    // Nothing of these may reach a client: this object has no usable
    // connection, and the victim's snooper is this object.
    write(stage + " write\n");
    tell_object(victim, stage + " to victim\n");
    got += ({ "told=" + show(told) });
    told = "";
    // Last, as it may give this object the spare's connection.
    got += ({ "exec_in=" + attempt((: exec($(me), $(spare)) :)) });
    tell_object(watcher, stage + ": " + implode(got, "; ") + "\n");
}

void net_dead() {
    probe("dead");
    if (doom) destruct(this_object());
}

int cmd_kick(string arg) {
    write("kicking\n");
    remove_interactive(this_object());
    probe("after");
    return 1;
}

int cmd_where(string arg) { write("in closer\n"); return 1; }

int cmd_quit(string arg) { write("bye\n"); destruct(this_object()); return 1; }
