// player.c — the body of a connected player, and the commands every
// player has.
//
// The login object clones this file, hands it the connection (exec) and
// calls enter_world().  From then on every line the player types is
// matched against the verbs added here with add_action, and against the
// verbs that rooms and things add when the player meets them (their
// init()).  A command function gets the rest of the line (or 0) and
// returns 1 when it took the command; returning 0 lets the next action
// try, and in the end the driver prints the notify_fail() message.  The
// rest of the line is as typed, spaces and all: tidy_arg() and
// skip_spaces() (in /secure/simul_efun.c) clean it up first.

string name;

string query_name() { return name; }
string short() { return capitalize(name); }
string long() {
    if (this_player() == this_object())
        return "You look yourself over: a traveller, dusty from the road.\n";
    return capitalize(name) + " is a traveller, like you.\n";
}
int id(string word) { return word == name; }

// The objects in `where` except this one, as "a lantern, Bob and an apple".
string list_contents(object where) {
    string *names = ({ });
    string s;
    foreach (object ob in all_inventory(where)) {
        if (ob == this_object()) continue;
        s = ob->short();
        if (s) names += ({ s });
    }
    if (sizeof(names) == 0) return 0;
    if (sizeof(names) == 1) return names[0];
    return implode(names[0..sizeof(names) - 2], ", ") + " and " + names[sizeof(names) - 1];
}

void describe_room() {
    object room = environment();
    string *dirs;
    string here;
    if (!room) {
        write("You float in nothingness.\n");
        return;
    }
    write(room->short() + "\n" + room->long());
    dirs = keys(room->query_exits());
    if (sizeof(dirs) == 0)
        write("There is no way out.\n");
    else
        write("Exits: " + implode(sort_array(dirs, 1), ", ") + ".\n");
    here = list_contents(room);
    if (here) write("You see " + here + ".\n");
}

// Finds a thing by name: first among what the player carries, then in
// the room.  "me" is the player.
object find_thing(string what) {
    object ob;
    if (what == "me" || what == "myself" || what == "self") return this_object();
    ob = present(what, this_object());
    if (!ob && environment()) ob = present(what, environment());
    return ob;
}

// The thing of that name lying in the room, passing over the living: a
// player who calls himself "apple" does not hide the apple.
object thing_here(string what) {
    if (!environment()) return 0;
    foreach (object ob in all_inventory(environment()))
        if (!living(ob) && ob->id(what)) return ob;
    return 0;
}

// ---- moving ----

void move_player(string dest, string dir) {
    say(short() + " leaves " + dir + ".\n");
    move_object(dest);
    say(short() + " arrives.\n");
    describe_room();
}

int cmd_go(string dir) {
    string dest;
    dir = tidy_arg(dir);
    if (!dir) {
        notify_fail("Go where?\n");
        return 0;
    }
    dest = environment() ? environment()->query_exit(dir) : 0;
    if (!dest) {
        notify_fail("You can't go " + dir + " from here.\n");
        return 0;
    }
    move_player(dest, dir);
    return 1;
}

// The usual directions, as the player's own verbs.  They are the oldest
// actions the player has, so a room's exit verbs (given whenever the player
// enters) come first; these only answer where the room has no such exit.
mapping directions = ([ "n" : "north", "s" : "south", "e" : "east", "w" : "west",
                        "u" : "up", "d" : "down" ]);

int cmd_no_exit(string arg) {
    string dir = directions[query_verb()] ? directions[query_verb()] : query_verb();
    write("You can't go " + dir + " from here.\n");
    return 1;
}

// ---- looking ----

int cmd_look(string arg) {
    object ob;
    arg = tidy_arg(arg);
    if (!arg) {
        describe_room();
        return 1;
    }
    if (arg == "at") {
        notify_fail("Look at what?\n");
        return 0;
    }
    if (strsrch(arg, "at ") == 0) arg = arg[3..];
    ob = find_thing(arg);
    if (!ob) {
        notify_fail("You see no " + arg + " here.\n");
        return 0;
    }
    write(ob->long());
    return 1;
}

int cmd_inventory(string arg) {
    string carried = list_contents(this_object());
    write(carried ? "You carry " + carried + ".\n" : "You carry nothing.\n");
    return 1;
}

// ---- things ----

// Takes one thing from the room, or says why not.
void take(object ob) {
    if (living(ob) || !ob->query_gettable()) {
        write("You can't take " + ob->short() + ".\n");
        return;
    }
    ob->move(this_object());
    write("You take " + ob->short() + ".\n");
    say(short() + " takes " + ob->short() + ".\n");
}

void put_down(object ob) {
    ob->move(environment());
    write("You drop " + ob->short() + ".\n");
    say(short() + " drops " + ob->short() + ".\n");
}

int cmd_get(string what) {
    object ob;
    object *here;
    what = tidy_arg(what);
    if (!what) {
        notify_fail("Get what?\n");
        return 0;
    }
    if (what == "all" && environment()) {
        here = filter(all_inventory(environment()), (: !living($1) && $1->query_gettable() :));
        if (!sizeof(here)) {
            write("There is nothing here you can take.\n");
            return 1;
        }
        foreach (object thing in here) take(thing);
        return 1;
    }
    ob = thing_here(what);
    if (!ob && present(what, this_object())) {
        write("You already have it.\n");
        return 1;
    }
    // Nothing of that name, but perhaps someone ("You can't take Bob.").
    if (!ob && environment()) ob = present(what, environment());
    if (!ob || ob == this_object()) {
        notify_fail("There is no " + what + " here.\n");
        return 0;
    }
    take(ob);
    return 1;
}

int cmd_drop(string what) {
    object ob;
    what = tidy_arg(what);
    if (!what) {
        notify_fail("Drop what?\n");
        return 0;
    }
    if (what == "all") {
        if (!sizeof(all_inventory(this_object()))) {
            write("You carry nothing.\n");
            return 1;
        }
        foreach (object thing in all_inventory(this_object())) put_down(thing);
        return 1;
    }
    ob = present(what, this_object());
    if (!ob) {
        notify_fail("You have no " + what + ".\n");
        return 0;
    }
    put_down(ob);
    return 1;
}

// ---- talking ----

int cmd_say(string text) {
    text = skip_spaces(text);
    if (!text) {
        notify_fail("Say what?\n");
        return 0;
    }
    write("You say: " + text + "\n");
    say(short() + " says: " + text + "\n");
    return 1;
}

int cmd_emote(string text) {
    text = skip_spaces(text);
    if (!text) {
        notify_fail("Emote what?\n");
        return 0;
    }
    write("You emote: " + short() + " " + text + "\n");
    say(short() + " " + text + "\n");
    return 1;
}

int cmd_tell(string arg) {
    string whom, text;
    object who;
    int space;
    arg = skip_spaces(arg);
    space = arg ? strsrch(arg, " ") : -1;
    if (space < 0) {
        notify_fail("Tell whom what?\n");
        return 0;
    }
    whom = arg[0..space - 1];
    text = skip_spaces(arg[space + 1..]);
    if (!text) {
        notify_fail("Tell whom what?\n");
        return 0;
    }
    who = find_player(lower_case(whom));
    if (!who) {
        notify_fail("Nobody called " + capitalize(whom) + " is here.\n");
        return 0;
    }
    if (who == this_object()) {
        write("You tell yourself: " + text + "\n");
        return 1;
    }
    tell_object(who, short() + " tells you: " + text + "\n");
    write("You tell " + who->short() + ": " + text + "\n");
    return 1;
}

int cmd_who(string arg) {
    object *players = ({ });
    object where;
    // users() lists every connection, those still at the login too.
    foreach (object u in users())
        if (u->query_name()) players += ({ u });
    write(sprintf("%d %s in Velmor:\n", sizeof(players), sizeof(players) == 1 ? "traveller" : "travellers"));
    foreach (object u in players) {
        where = environment(u);
        write(sprintf("  %-12s %s\n", u->short(), where ? where->short() : "nowhere"));
    }
    return 1;
}

int cmd_help(string arg) {
    write("Commands:\n"
          "  look [at <thing>]    what is around you (also: l, examine)\n"
          "  go <direction>       walk; or just type the direction (north, n, ...)\n"
          "  get <thing>          pick something up (also: take; \"get all\")\n"
          "  drop <thing>         put it down (\"drop all\")\n"
          "  inventory            what you carry (also: i)\n"
          "  say <text>           speak to everyone in the room\n"
          "  tell <name> <text>   speak to one player, wherever they are\n"
          "  emote <text>         show an action: \"emote smiles\"\n"
          "  who                  who is in the world\n"
          "  quit                 leave\n"
          "Some things can do more: try \"pet cat\" or \"read book\".\n");
    return 1;
}

int cmd_quit(string arg) {
    write("Farewell, " + short() + ".\n");
    say(short() + " leaves the world.\n");
    // Whatever the player carried stays in the room.
    foreach (object ob in all_inventory(this_object())) ob->move(environment());
    destruct(this_object());
    return 1;
}

// ---- entering ----

void enter_world(string who) {
    name = who;
    set_living_name(name);
    enable_commands();
    add_action("cmd_no_exit", keys(directions) + values(directions));
    add_action("cmd_look", "look");
    add_action("cmd_look", "examine");
    add_action("cmd_look", "l");
    add_action("cmd_go", "go");
    add_action("cmd_get", "get");
    add_action("cmd_get", "take");
    add_action("cmd_drop", "drop");
    add_action("cmd_inventory", "inventory");
    add_action("cmd_inventory", "i");
    add_action("cmd_say", "say");
    add_action("cmd_emote", "emote");
    add_action("cmd_tell", "tell");
    add_action("cmd_who", "who");
    add_action("cmd_help", "help");
    add_action("cmd_quit", "quit");
    write("\nWelcome, " + short() + ".  Type \"help\" for the commands.\n\n");
    move_object("/rooms/square");
    say(short() + " appears in a shimmer of light.\n");
    describe_room();
}

// The connection is gone: the player leaves the world.
void net_dead() {
    if (environment()) tell_room(environment(), short() + " fades away.\n", ({ this_object() }));
    foreach (object ob in all_inventory(this_object())) ob->move(environment());
    destruct(this_object());
}

// A snooper sees what the snooped player sees, marked with "%".
void receive_snoop(string text) {
    receive("%" + text);
}
