// env_prop.c — a thing for the environment tests: it answers to the names
// it is given, offers actions to the living objects that meet it, notes
// its init calls and actions, and may leave a container that is being
// destructed.
#define LOG "/obj/env_log"

string label;
string *names = ({ });
mixed *offers = ({ });     // ({ function, verb, flags }) added by init
mixed answer = 1;          // what the "act" action returns
int leaves;                // move_or_destruct moves it out
object victim;             // init destructs it
object elsewhere;          // where act_leave goes
string *told = ({ });

int act(string arg);

void setup(string l, string *n) {
    label = l;
    names = n;
}

string query_label() { return label; }

int id(string name) {
    LOG->note("id " + label + " " + name);
    return member_array(name, names) >= 0;
}

void offer(mixed fun, mixed verb, int flags) { offers += ({ ({ fun, verb, flags }) }); }
// A function value made here, so that it calls this object's act().
void offer_pointer(string verb) { offers += ({ ({ (: act :), verb, 0 }) }); }
void set_answer(mixed a) { answer = a; }
void set_leaves(int flag) { leaves = flag; }
void set_victim(object ob) { victim = ob; }
void set_elsewhere(object ob) { elsewhere = ob; }

void init() {
    LOG->note("init " + label + " tp " + LOG->label_of(this_player()));
    foreach (mixed *o in offers)
        add_action(o[0], o[1], o[2]);
    if (victim)
        destruct(victim);
}

int act(string arg) {
    LOG->note("act " + label + " " + query_verb() + " " + (undefinedp(arg) ? "<none>" : "[" + arg + "]"));
    return answer;
}

// An action that calls back into the world while it runs.
int act_write(string arg) {
    write(3); write("text"); write(({ 1 })); write(this_object());
    write(([ 1 : 2 ])); write((: act :)); write(1.5);
    return 1;
}

int act_remove(string arg) {
    LOG->note("remove " + remove_action("act", "zap"));
    return answer;
}

// Leaves the room in the middle of the command.
int act_leave(string arg) {
    move_object(elsewhere);
    return answer;
}

int act_say(string arg) {
    say(arg);
    return 1;
}

int act_tp(string arg) {
    LOG->note("tp " + LOG->label_of(this_player()));
    return 1;
}

// Straight to this_player()'s connection: with none, to standard error.
int act_message0(string arg) {
    message("c", arg, 0);
    return 1;
}

int act_shout(string arg) {
    shout(arg);
    return 1;
}

// Asks the object named by the argument to offer "taught" to this_player().
int act_relay(string arg) {
    find_object(arg)->try_offer("taught");
    return 1;
}

// Asks the shadow named by the argument to offer two actions of the object
// it shadows: "act" as "shaded", the static "kept" as "secret" and the
// private "mine" as "private".
int act_shade(string arg) {
    find_object(arg)->shade_offer("act", "shaded");
    find_object(arg)->shade_offer("kept", "secret");
    find_object(arg)->shade_offer("mine", "private");
    return 1;
}

static int kept(string arg) { return 1; }
private int mine(string arg) { return 1; }

int light(int n) { return set_light(n); }

// add_action from whatever object runs this, with this_player() as it is.
void try_offer(string verb) { add_action("act", verb); }

void catch_tell(string text) { told += ({ text }); }
string *take_told() {
    string *got = told;
    told = ({ });
    return got;
}

object destruct_me() {
    destruct(this_object());
    return this_object();
}

void move(mixed dest) { move_object(dest); }

void move_or_destruct(object dest) {
    LOG->note("mod " + label + " " + LOG->label_of(dest));
    if (leaves && dest)
        move_object(dest);
}

object look_for(mixed what, object env) { return env ? present(what, env) : present(what); }
