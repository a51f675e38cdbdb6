// The user object of the connection tests.  Every command answers with a
// line the tests can match exactly.
string name = "anon";
// Set by the pi command and never cleared; while it is 0, process_input leaves every line to the
// normal command parser.
int use_process_input;

string query_name() { return name; }

void logon() {
    // Must come before the add_action calls, which attach their verbs to a living command giver.
    enable_commands();
    move_object("/room");
    add_action("cmd_echo", "echo");
    add_action("cmd_name", "name");
    add_action("cmd_say", "say");
    add_action("cmd_secret", "secret");
    add_action("cmd_ask", "ask");
    add_action("cmd_askfp", "askfp");
    add_action("cmd_char", "char");
    add_action("cmd_snoop", "snoop");
    add_action("cmd_kick", "kick");
    add_action("cmd_fail", "fail");
    add_action("cmd_big", "big");
    add_action("cmd_ff", "ff");
    add_action("cmd_exec", "exec");
    add_action("cmd_info", "info");
    add_action("cmd_quit", "quit");
    add_action("cmd_pi", "pi");
    add_action("cmd_error", "error");
    add_action("cmd_shutdown", "shutdown");
    write("Hello\n");
}

int cmd_echo(string arg) { write("[" + (arg ? arg : "") + "]\n"); return 1; }
int cmd_name(string arg) {
    name = arg;
    // Makes the player findable by find_living, which snoop and kick rely on.
    set_living_name(arg);
    write("named " + arg + "\n");
    return 1;
}
int cmd_say(string arg) { say(name + " says: " + arg + "\n"); write("said\n"); return 1; }

void got_line(string line, mixed extra) {
    write("got [" + line + "] " + (extra ? extra : "-") + "\n");
}
int cmd_secret(string arg) {
    write("Password: ");
    // Flag 1 turns echo off for the answer; "carried" reaches got_line as extra.
    input_to("got_line", 1, "carried");
    return 1;
}
int cmd_askfp(string arg) {
    string tag = arg;
    // $(tag) is fixed when the function is made, while $1 is the line and $2 the carried argument.
    // After "askfp x", the answer "hi" gives "got [hi] x/carried".
    input_to((: got_line($1, $(tag) + "/" + $2) :), 0, "carried");
    return 1;
}
int cmd_ask(string arg) {
    write("Question: ");
    // Only one input request can be pending, so the second input_to is refused and the line reads
    // "1,0". Flag 2 stops "!" from escaping the request.
    write(input_to("got_line", arg == "noescape" ? 2 : 0) + "," + input_to("got_line") + "\n");
    return 1;
}
void got_char(string c) {
    write("char [" + c + "]\n");
}
int cmd_char(string arg) {
    get_char("got_char");
    return 1;
}

int cmd_snoop(string arg) {
    object target;
    mixed r;
    if (!arg) {
        // With one argument, snoop ends the snooping this object is doing.
        r = snoop(this_object());
    } else {
        target = find_living(arg);
        r = target ? snoop(this_object(), target) : 0;
    }
    write("snoop " + (r ? r->query_name() : "0") + "\n");
    return 1;
}
void receive_snoop(string text) { receive("%" + text); }

int cmd_kick(string arg) {
    object who = find_living(arg);
    // -1 means that no living object has this name, as opposed to a result of remove_interactive.
    write("kick " + (who ? remove_interactive(who) : -1) + "\n");
    return 1;
}
void net_dead() {
    foreach (object u in users())
        if (u != this_object() && stringp(u->query_name()) && u->query_name() != "anon")
            tell_object(u, name + " is net-dead\n");
}

int cmd_fail(string arg) {
    if (arg == "custom") notify_fail("Custom failure.\n");
    return 0;
}

int cmd_big(string arg) {
    // Integer division rounds down to whole tens: "big 25" sends 20 digits, then END.
    write(repeat_string("0123456789", to_int(arg) / 10) + "END\n");
    return 1;
}
// Byte 255 is telnet's IAC, which must be doubled on the wire to count as data.
int cmd_ff(string arg) { write(sprintf("a%cb\n", 255)); return 1; }

int cmd_exec(string arg) {
    object other = clone_object("/user2");
    write("exec " + exec(other, this_object()) + "\n");
    // Runs after exec, so the new object already holds the connection when it sets up its
    // commands.
    other->welcome(name);
    return 1;
}

int cmd_info(string arg) {
    write(sprintf("info %d %d %s %d %d %d\n", interactive(this_object()), userp(this_object()),
                  query_ip_number(this_object()), query_idle(this_object()),
                  sizeof(users()), in_input(this_object())));
    return 1;
}

int cmd_quit(string arg) { write("bye\n"); destruct(this_object()); return 1; }

// What is written just before the shutdown reaches the player, then the
// driver's shout, then the connection ends.
int cmd_shutdown(string arg) { write("going down\n"); shutdown(7); return 1; }

int cmd_pi(string arg) { use_process_input = 1; write("pi on\n"); return 1; }
mixed process_input(string line) {
    // A result of 0 lets the line be parsed as typed, 1 marks it as handled, and a string is
    // parsed in its place: "rewrite" ends up in cmd_echo and prints "[rewritten]".
    if (!use_process_input) return 0;
    if (line == "") { write("{empty}\n"); return 1; }
    if (line == "swallow") { write("swallowed\n"); return 1; }
    if (line == "rewrite") return "echo rewritten";
    return 0;
}

// Nothing catches this, so the master's error_handler reports it to the player.
int cmd_error(string arg) { error("deliberate\n"); }

void terminal_type(string t) { write("TTYPE " + t + "\n"); }
void window_size(int w, int h) { write("NAWS " + w + " " + h + "\n"); }
void telnet_suboption(string s) { write("SUBOPT " + strlen(s) + "\n"); }
