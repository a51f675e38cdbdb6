// load.c — loading, cloning and destruction, names, and the counts of
// objects they leave.
#include <check.h>

int is_thing_blueprint(object ob) {
    return file_name(ob) == "/obj/thing";
}

object counted;

// Each batch fits in one array; the budget is renewed between batches.
object *clone_counted(int n) {
    object *obs = allocate(n);
    for (int i = 0; i < n; i++)
        obs[i] = clone_object("/obj/counted");
    reset_eval_cost();
    return obs;
}

int first_look;

// The destructed clones are freed at the start of a backend pass, each
// dropping its reference to the program.  A call-out may run before the
// first pass (the one made at start-up), so this one waits until time()
// has moved on: then a pass has started since.
void after_many_clones() {
    object c;
    if (!first_look)
        first_look = time();
    if (time() == first_look) {
        call_out("after_many_clones", 1);
        return;
    }
    check("the blueprint of 70,000 freed clones still runs", counted->query_n(), 42);
    c = clone_object("/obj/counted");
    check("and still clones", c->query_n(), 42);
    destruct(c);
    finished();
}

void run() {
    object thing, c1, c2, room, box, stayer, leaver, d;
    mixed *batches = ({ });
    int before, alive;
    string long_name = "/obj/" + sprintf("%'x'300s", "");

    // (The simul group reloads it later, with the master's ids.)
    check("the simul_efun object was loaded without a master",
          getuid(find_object("/secure/simul_efun")), "NONAME");

    thing = load_object("/obj/thing");
    check("load_object gives the blueprint", file_name(thing), "/obj/thing");
    check("slash and .c name the same object", find_object("obj/thing.c"), thing);
    check("find_object does not load", find_object("/obj/room"), 0);
    check("call_other on an array of names does not load",
          ({ call_other(({ "/obj/room" }), "move", 0), find_object("/obj/room") }), ({ ({ 0 }), 0 }));
    check("call_other on a name loads", ({ call_other("/obj/room", "no_such_function"),
                                           objectp(find_object("/obj/room")) }), ({ 0, 1 }));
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
    check("a directory named like a source file", catch (load_object("/obj/dir")),
          "*Could not read the file '/obj/dir.c'.\n");
    check("an assignment at the global level", catch (load_object("/obj/bad_global")),
          "*Error in loading object '/obj/bad_global'\n");
    check("children of an illegal name", children("/obj//thing"), ({ }));
    check("objects() with a filter", objects("is_thing_blueprint"), ({ thing }));
    check("objects() with a missing filter", objects("no_such_filter"), 0);
    check("objects() with a function", objects((: is_thing_blueprint :)), ({ thing }));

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

    // 70,000 clones of one program: its reference count passes 65,535.
    counted = load_object("/obj/counted");
    for (int i = 0; i < 5; i++)
        batches += ({ clone_counted(14000) });
    foreach (object *b in batches)
        alive += sizeof(filter(b, (: objectp($1) && $1->query_n() == 42 :)));
    reset_eval_cost();
    check("70,000 clones live at once", alive, 70000);
    foreach (object *b in batches) {
        foreach (object ob in b)
            destruct(ob);
        reset_eval_cost();
    }
    check("the blueprint outlives its destructed clones", counted->query_n(), 42);
    call_out("after_many_clones", 0);
    wait_here();
}
