// tower_top.c — the top of the tower, with a view of the whole town.
inherit "/std/room";

void create() {
    set_short("The top of the tower");
    set_long("Wind tugs at you.  From up here you can see the square, the tavern\n"
             "roof and the garden beyond it, and, far off, the edge of the world.\n"
             "The stair leads back down.\n");
    add_exit("down", "/rooms/tower");
}
