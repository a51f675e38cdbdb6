// tavern.c — the Crooked Kettle.
inherit "/std/room";

void create() {
    set_short("The Crooked Kettle");
    set_long("A low, warm room full of the murmur of talk.  A fire crackles in the\n"
             "hearth and the tables are worn smooth by many elbows.  The square is\n"
             "back to the west.\n");
    add_exit("west", "/rooms/square");
    // The room remembers this clone even after a player carries it off, so reset() makes no second
    // lantern while it exists.
    add_thing("/obj/lantern");
}
