// room.c — what every room of the demo world inherits.
//
// A room sets its name, its description and its exits in create(), and
// names the things that belong in it with add_thing().  Whenever a living
// being enters, the driver calls init() with that being as this_player();
// the room then gives it one verb per exit, so that "north" (or "n")
// walks north.

string short_desc = "A room";
string long_desc = "An empty room.\n";
mapping exits = ([ ]);      // direction -> file of the room it leads to
mapping things = ([ ]);     // file -> the clone that belongs here

// Short forms of the usual directions.
mapping aliases = ([ "n" : "north", "s" : "south", "e" : "east", "w" : "west",
                     "u" : "up", "d" : "down" ]);

void set_short(string text) { short_desc = text; }
void set_long(string text) { long_desc = text; }
void add_exit(string dir, string dest) { exits[dir] = dest; }

string short() { return short_desc; }
string long() { return long_desc; }
mapping query_exits() { return exits; }
string query_exit(string dir) {
    if (aliases[dir]) dir = aliases[dir];
    return exits[dir];
}

// A clone of `file` lies here; reset() makes a new one once the old one is
// destroyed (eaten, say).
void add_thing(string file) {
    object ob = things[file];
    if (ob) return;
    ob = clone_object(file);
    ob->move(this_object());
    things[file] = ob;
}

void reset() {
    foreach (string file in keys(things)) add_thing(file);
}

void init() {
    foreach (string dir in keys(exits)) add_action("do_exit", dir);
    foreach (string alias, string dir in aliases)
        if (exits[dir]) add_action("do_exit", alias);
}

int do_exit(string arg) {
    string dest = query_exit(query_verb());
    if (!dest) return 0;
    this_player()->move_player(dest, aliases[query_verb()] ? aliases[query_verb()] : query_verb());
    return 1;
}
