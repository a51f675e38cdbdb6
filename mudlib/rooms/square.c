// square.c — the town square, where every player arrives.
inherit "/std/room";

void create() {
    set_short("The town square");
    set_long("Cobblestones spread out around an old stone fountain.  The smell of\n"
             "bread and ale drifts from a tavern to the east, a quiet garden lies\n"
             "to the north, and a crooked tower leans over the square to the west.\n");
    // Exits run one way: each room named here has to add its own exit back, as the tavern does
    // with "west".
    add_exit("east", "/rooms/tavern");
    add_exit("north", "/rooms/garden");
    add_exit("west", "/rooms/tower");
    add_thing("/obj/fountain");
}
