// load.c — loading, cloning and destruction, names, and the counts of
// objects they leave.
#include <check.h>

void run() {
    object thing, c1, c2, room, box, stayer, leaver, d;
    int before;
    string long_name = "/obj/" + sprintf("%'x'300s", "");

    // (The simul group reloads it later, with the master's ids.)
    check("the simul_efun object was loaded without a master",
          getuid(find_object("/secure/simul_efun")), "NONAME");

    thing = load_object("/obj/thing");
    check("load_object gives the blueprint", file_name(thing), "/obj/thing");
    check("slash and .c name the same object", find_object("obj/thing.c"), thing);
    check("find_object does not load", find_object("/obj/room"), 0);
    check("a missing file is no object", load_object("/obj/no_such_file"), 0);
    check("a blueprint is no clone", clonep(thing), 0);
    check("the blueprint has a heart beat", query_heart_beat(thing), 1);

    before = sizeof(objects());
    c1 = clone_object("/obj/thing", 4, 5);
    c2 = new("/obj/thing");
    check("create gets clone_object's arguments", c1->query_xy(), ({ 4, 5 }));
    check("a clone is a clone", clonep(c1), 1);
    check("clone names", sizeof(explode(file_name(c1), "#")), 2);
    check("serials differ", file_name(c1) != file_name(c2), 1);
    check("the first clone turned the blueprint's heart beat off", query_heart_beat(thing), 0);
    check("objects() counts the clones", sizeof(objects()), before + 2);
    check("children() lists blueprint and clones", sizeof(children("/obj/thing")), 3);
    check("find_object finds a clone by name", find_object(file_name(c1)), c1);
    check("cloning a clone", catch (clone_object(file_name(c1))), "*Cannot clone from a clone\n");
    check("a clone's name is never loaded from a file", load_object("/obj/thing#999999"), 0);

    destruct(c2);
    check("a destructed object reads as 0", c2, 0);
    check("objects() after a destruct", sizeof(objects()), before + 1);
    check("children() after a destruct", sizeof(children("obj/thing")), 2);

    check("create that destructs its object", clone_object("/obj/selfdest"), 0);
    check("loading it", load_object("/obj/selfdest"), 0);

    check("consecutive slashes", catch (load_object("/obj//thing")),
          "*Filenames with consecutive /'s in them aren't allowed (/obj//thing).\n");
    check("consecutive slashes find nothing", find_object("/obj//thing"), 0);
    check("a name too long to load", catch (load_object(long_name)),
          "*Filenames longer than 199 characters aren't allowed (" + long_name + ").\n");
    check("a name too long is never found", find_object(long_name), 0);
    check("a path out of the mudlib", catch (load_object("/../outside")),
          "*Illegal path name '/../outside.c'.\n");
    check("a dot component", catch (load_object("/obj/./thing")),
          "*Illegal path name '/obj/./thing.c'.\n");
    check("a compile error", catch (load_object("/obj/bad")), "*Error in loading object '/obj/bad'\n");

    // A container that is destructed: one inhabitant leaves, one goes too.
    room = load_object("/obj/room");
    box = clone_object("/obj/room");
    box->move(room);
    stayer = clone_object("/obj/stayer");
    leaver = clone_object("/obj/leaver");
    stayer->move(box);
    leaver->move(box);
    destruct(box);
    check("the inhabitant without move_or_destruct went too", stayer, 0);
    check("the other moved to the container's environment", environment(leaver), room);

    // Inside move_or_destruct only the object itself may be destructed.
    box = clone_object("/obj/room");
    d = clone_object("/obj/destroyer");
    d->set_victim(c1);
    d->move(box);
    check("destruct from move_or_destruct", catch (destruct(box)),
          "*Only this_object() can be destructed from move_or_destruct.\n");
    check("its victim survived", objectp(c1), 1);
    // Values on the stack naming the container were cleared before the
    // error, the local variable among them.
    check("the container's variable", box, 0);
    box = environment(d);
    destruct(d);
    destruct(box);
    destruct(c1);
    destruct(leaver);
    check("a destructed object is in no list", member_array(leaver, objects()), -1);
}
