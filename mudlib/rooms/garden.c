// garden.c — a walled garden, home of the cat.
inherit "/std/room";

void create() {
    set_short("A walled garden");
    set_long("Apple trees lean against old brick walls, and bees hum over beds of\n"
             "thyme.  A gate leads south to the square.\n");
    add_exit("south", "/rooms/square");
    add_thing("/obj/apple");
    add_thing("/obj/cat");
}
