// The player object of the interplay tests.  Each command does one small
// thing and answers with a line the tests can match exactly; other players'
// commands reach this one through find_living.
string name = "anon";
int use_process_input;

string query_name() { return name; }
int id(string s) { return s == name; }

void move_to(mixed dest) { move_object(dest); }

void logon() {
    enable_commands();
    move_object("/play/hall");
    foreach (string verb in ({ "name", "echo", "go", "where", "ask", "chain", "charline",
                               "pi", "send", "swap", "swapme", "zap", "kick", "snoop",
                               "say", "troom", "shout", "msg", "msgbox", "enter", "seq",
                               "log", "slow", "learn", "forget", "badforget", "quiz",
                               "unquiz", "pet", "tellall", "loud", "askexec", "askquit" }))
        add_action("cmd_" + verb, verb);
    write("Welcome\n");
}

object who(string n) {
    object ob = find_living(n);
    if (!ob) error("no such player " + n + "\n");
    return ob;
}

int cmd_name(string arg) { name = arg; set_living_name(arg); write("named " + arg + "\n"); return 1; }
int cmd_echo(string arg) { write("[" + (arg ? arg : "") + "]\n"); return 1; }
int cmd_go(string arg) { move_to("/play/" + arg); write("at " + file_name(environment()) + "\n"); return 1; }
int cmd_where(string arg) {
    write("at " + (environment() ? file_name(environment()) : "nowhere") + "\n");
    return 1;
}
int cmd_enter(string arg) { move_to(present(arg, environment())); write("inside " + arg + "\n"); return 1; }

// Input requests: a plain one, one set from inside the callback of another
// (the second without echo), and a line request set from a get_char callback.
void answered(string line, string tag) { write("answer [" + line + "] " + tag + "\n"); }
int cmd_ask(string arg) { write("Q: "); input_to("answered", arg == "noescape" ? 2 : 0, arg); return 1; }
void chain3(string secret, string first) { write("chain " + first + " " + strlen(secret) + "\n"); }
void chain2(string first) { int r = input_to("chain3", 1, first); write("Second " + r + ": "); }
int cmd_chain(string arg) { write("First: "); input_to("chain2"); return 1; }
void got_char(string c) { write("char [" + c + "] Line: "); input_to("answered", 0, "after-char"); }
int cmd_charline(string arg) { get_char("got_char"); return 1; }
// Answers that give the connection a new object, or end it.
void exec_answer(string line) {
    object shell = clone_object("/play/shell");
    write("exec " + exec(shell, this_object()) + " after " + line + "\n");
    shell->setup(name);
}
int cmd_askexec(string arg) { write("Really? "); input_to("exec_answer"); return 1; }
void quit_answer(string line) { write("bye " + line + "\n"); destruct(this_object()); }
int cmd_askquit(string arg) { write("Sure? "); input_to("quit_answer"); return 1; }
// The request belongs to another object, which may go away before the answer.
int cmd_quiz(string arg) { clone_object("/play/quiz")->start(this_object()); return 1; }
int cmd_unquiz(string arg) {
    destruct(present("quiz", who(arg)));
    write("unquiz done\n");
    return 1;
}

int cmd_pi(string arg) { use_process_input = 1; write("pi on\n"); return 1; }
mixed process_input(string line) {
    if (!use_process_input) return 0;
    if (line == "rewrite") return "echo rewritten";
    if (line == "swallow") { write("swallowed\n"); return 1; }
    return 0;
}

// Other players: moved, given a new object, destructed, disconnected.
int cmd_send(string arg) {
    string *words = explode(arg, " ");
    string room = words[1];
    object ob = who(words[0]);
    tell_object(ob, "You are whisked away.\n");
    ob->move_to("/play/" + room);
    write("sent\n");
    return 1;
}
int cmd_swap(string arg) {
    object ob = who(arg), shell = clone_object("/play/shell");
    write("swap " + exec(shell, ob) + "\n");
    shell->setup(arg);
    return 1;
}
int cmd_swapme(string arg) {
    object shell = clone_object("/play/shell");
    write("swap " + exec(shell, this_object()) + "\n");
    shell->setup(name);
    return 1;
}
int cmd_zap(string arg) {
    object ob = who(arg);
    tell_object(ob, "zapped by " + name + "\n");
    destruct(ob);
    write("zap " + (ob ? "failed" : "done") + "\n");
    return 1;
}
int cmd_kick(string arg) {
    object ob = who(arg);
    int r;
    tell_object(ob, "kicked by " + name + "\n");
    r = remove_interactive(ob);
    tell_object(ob, "too late\n");
    write("kick " + r + " " + interactive(ob) + "\n");
    return 1;
}
int loud;
int cmd_loud(string arg) { loud = 1; write("loud\n"); return 1; }
void net_dead() { if (loud) tell_room(environment(), name + " is net-dead\n", ({ this_object() })); }

int cmd_snoop(string arg) {
    mixed r = arg ? snoop(this_object(), who(arg)) : snoop(this_object());
    write("snoop " + (r ? r->query_name() : "0") + "\n");
    return 1;
}
void receive_snoop(string text) { receive("%" + text); }

// Messages.  What reaches an object without a connection is logged.
int cmd_say(string arg) { say(name + " says: " + arg + "\n"); write("You say: " + arg + "\n"); return 1; }
int cmd_troom(string arg) { tell_room(environment(), "room: " + arg + "\n"); return 1; }
int cmd_shout(string arg) { shout(name + " shouts: " + arg + "\n"); write("shouted\n"); return 1; }
int cmd_msg(string arg) {
    message("info", "msg: " + arg + "\n", environment(), this_object());
    write("sent msg\n");
    return 1;
}
int cmd_msgbox(string arg) {
    message("info", "boxmsg: " + arg + "\n", present("box", environment()));
    write("sent boxmsg\n");
    return 1;
}
int cmd_tellall(string arg) {
    foreach (object u in users()) tell_object(u, "all: " + arg + "\n");
    return 1;
}
void catch_tell(string text) { "/play/log"->add(name + " heard " + replace_string(text, "\n", "")); }
void receive_message(string cls, string text) {
    if (interactive(this_object())) receive("<" + cls + "> " + text);
    else "/play/log"->add(name + " got <" + cls + "> " + replace_string(text, "\n", ""));
}
int cmd_pet(string arg) { clone_object("/play/pet")->follow(this_object()); write("pet here\n"); return 1; }

// A shared log: the order in which commands ran, and what was told to
// objects without a connection.
int cmd_seq(string arg) { "/play/log"->add(arg); write("ok " + arg + "\n"); return 1; }
int cmd_log(string arg) { write("log " + "/play/log"->take() + "\n"); return 1; }
// Keeps the driver busy for a while (the tests find how many rounds take
// long enough), so that other players' input piles up meanwhile.
int cmd_slow(string arg) {
    int rounds = to_int(arg);
    write("started\n");
    flush_messages(this_object());
    for (int i = 0; i < rounds; i++) {
        reset_eval_cost();
        for (int j = 0; j < 20000; j++)
            ;
    }
    write("slow done\n");
    return 1;
}

// Actions of the command giver changed during a command.
int cmd_magic(string arg) { write("magic works\n"); return 1; }
int cmd_learn(string arg) { add_action("cmd_magic", "magic"); write("learned\n"); return 1; }
int cmd_forget(string arg) { write("forget " + remove_action("cmd_magic", "magic") + "\n"); return 1; }
int cmd_badforget(string arg) { remove_action("cmd_magic", "magic"); return 0; }

// Where the player goes when its room is destructed.
void move_or_destruct(mixed dest) {
    tell_object(this_object(), "You tumble into the void.\n");
    move_object(dest ? dest : "/play/void");
}
