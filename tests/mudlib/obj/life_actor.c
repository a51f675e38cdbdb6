// life_actor.c — an object of the lifecycle group.  It notes in
// /obj/life_log what happens to it and, when planned, destructs an object
// (the string "self": itself) once, at one moment of its life: "create",
// "init", "heart_beat", "call_out", "catch_tell", "move_or_destruct",
// "id", "act" (its action) or "receive" (receive_message).
#define LOG "/obj/life_log"

string label;
mapping plan = ([ ]);
int leaves;          // move_or_destruct goes where it is sent
int beats, first_beat;
int *beat_times = ({ });
string verb;         // the action it offers to living objects it meets
int answer;          // what the action answers

void strike(string moment) {
    mixed v = plan[moment];
    map_delete(plan, moment);
    if (v == "self")
        v = this_object();
    if (objectp(v))
        destruct(v);
}

void create(string l, mapping p) {
    label = l;
    if (p)
        plan = p;
    strike("create");
}

void set_plan(string moment, mixed what) { plan[moment] = what; }
void set_leaves() { leaves = 1; }
void live() { enable_commands(); }
int do_command(string cmd) { return command(cmd); }
string query_label() { return label; }
void offer(string v, int a) {
    verb = v;
    answer = a;
}

int id(string name) {
    strike("id");
    return name == label;
}

int act(string arg) {
    LOG->note("act " + label + " tp " + LOG->label_of(this_player()));
    strike("act");
    return answer;
}
void move(mixed dest) { move_object(dest); }

void init() {
    LOG->note("init " + label + " tp " + LOG->label_of(this_player()));
    if (verb)
        add_action("act", verb);
    strike("init");
}

void start_beat() { set_heart_beat(1); }
int query_beats() { return beats; }
int query_first_beat() { return first_beat; }
int *query_beat_times() { return beat_times; }

void heart_beat() {
    if (!beats++)
        first_beat = time();
    beat_times += ({ time() });
    LOG->note("beat " + label);
    strike("heart_beat");
    if (plan["beat_restart"] && beats == 1) {
        set_heart_beat(0);
        set_heart_beat(1);
    }
    if (plan["beat_call_out"] && beats == 1)
        call_out("later", 1);
    if (plan["beat_off"])
        set_heart_beat(0);
    if (plan["beat_error"])
        error("[expected] a heart beat failing after its object was destructed\n");
}

void start_call_out(int delay) { call_out("later", delay); }
void start_call_out_tp(int delay) { call_out("later_tp", delay); }

void later_tp() {
    LOG->note("call_out_tp " + label + " " + LOG->label_of(this_player()));
}

void later() {
    LOG->note("call_out " + label);
    strike("call_out");
    if (plan["call_out_clear"])
        remove_call_out();
    if (plan["call_out_beat"])
        set_heart_beat(1);
}

void catch_tell(string text) {
    LOG->note("told " + label);
    strike("catch_tell");
}

void receive_message(mixed cls, mixed msg) {
    LOG->note("received " + label);
    strike("receive");
}

void speak(string text) { say(text); }
void yell(string text) { shout(text); }

void move_or_destruct(object dest) {
    LOG->note("mod " + label + " " + LOG->label_of(dest));
    strike("move_or_destruct");
    if (leaves && dest)
        move_object(dest);
}

// A call chain through `rest`: the last one destructs `kill` and each
// caller reports afterwards what it still knows.
mixed pass(object *rest, object *kill) {
    mixed r;
    if (!sizeof(rest)) {
        foreach (object k in kill)
            if (k)
                destruct(k);
        return "bottom";
    }
    r = rest[0]->pass(rest[1..], kill);
    return ({ label, r, this_object(), previous_object() });
}

// Destructs itself, then tries what a destructed object still may.
mixed *die_and_look(object room) {
    destruct(this_object());
    return ({ this_object(), label, call_out("later", 1), LOG->note("after death " + label),
              catch (move_object(room)) });
}
