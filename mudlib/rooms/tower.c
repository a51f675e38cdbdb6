// tower.c — the ground floor of the crooked tower, and its top.
inherit "/std/room";

void create() {
    set_short("Inside the crooked tower");
    set_long("Dusty shelves climb the walls of this round room.  A narrow stair\n"
             "winds up into the dark; the door to the square is east.\n");
    add_exit("east", "/rooms/square");
    add_exit("up", "/rooms/tower_top");
    add_thing("/obj/book");
}
