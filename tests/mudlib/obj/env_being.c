// env_being.c — a living object for the environment tests.  It keeps what
// it is told (catch_tell) and sent (receive_message), notes its init calls,
// and runs commands and message efuns when asked, so that it is the
// current object and the command giver when they run.
#define LOG "/obj/env_log"

string label;
string *heard = ({ });
mixed *received = ({ });
mixed *offers = ({ });     // ({ function, verb }) added by init
int fragile;               // destructs itself when it is told something

void setup(string l) {
    label = l;
    enable_commands();
}

string query_label() { return label; }

int id(string name) { return name == label || name == "being"; }

void offer(string fun, string verb) { offers += ({ ({ fun, verb }) }); }
void set_fragile() { fragile = 1; }

void init() {
    LOG->note("init " + label + " tp " + LOG->label_of(this_player()));
    foreach (mixed *o in offers)
        add_action(o[0], o[1]);
}

int wave(string arg) {
    LOG->note("wave " + label);
    return 1;
}

void catch_tell(string text) {
    heard += ({ text });
    if (fragile) {
        LOG->note("told " + label);
        destruct(this_object());
    }
}

string *take_heard() {
    string *got = heard;
    heard = ({ });
    return got;
}

void receive_message(mixed cls, mixed msg) { received += ({ ({ cls, msg }) }); }

mixed *take_received() {
    mixed *got = received;
    received = ({ });
    return got;
}

void move(mixed dest) { move_object(dest); }

int do_command(string cmd) { return command(cmd); }

mixed *my_commands() { return commands(); }

void start() { enable_commands(); }
void stop() { disable_commands(); }
object start_and_ask() {
    enable_commands();
    return this_player();
}

void name_me(string name) { set_living_name(name); }

void speak(string text) { say(text); }
void speak_except(string text, mixed excluded) { say(text, excluded); }
void yell(string text) { shout(text); }
object look_for(mixed what) { return present(what); }
