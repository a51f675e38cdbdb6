// life_combos.c — object lifecycle features together: objects destructed
// in create, init, move_or_destruct, catch_tell, heart beats, call-outs
// and calls through shadows; containers destructed inside containers;
// shadow chains changed while a call runs through them; blueprints
// destructed and reloaded (also after an edit of their file) and virtual
// objects loaded again; heart beats and call-outs starting each other.
//
// The helpers (/obj/life_actor, /obj/life_shade) note what happens to
// them in /obj/life_log.  The timed part waits once, in look(), until all
// that it expects has happened (or it has tried long enough).
#include <check.h>

#define LOG "/obj/life_log"
#define ACTOR "/obj/life_actor"
#define PROG "/obj/life_prog"

object *made = ({ });

object actor(string label) {
    object ob = clone_object(ACTOR, label);
    made += ({ ob });
    return ob;
}

object living_actor(string label) {
    object ob = actor(label);
    ob->live();
    return ob;
}

// ---- destructed at the moments of a life ----

void moments() {
    object room = actor("Room"), being = living_actor("Being"), item, r2, outer, n;

    check("create destructing its own object gives no clone",
          clone_object(ACTOR, "Suicide", ([ "create": "self" ])), 0);

    being->move(room);
    LOG->take();
    item = actor("Item");
    item->set_plan("init", "self");
    check("a thing destructing itself in its init ends the move quietly", catch (item->move(room)), 0);
    check("its init ran once, for the living object there", LOG->take(), ({ "init Item tp Being" }));
    check("the room keeps only the living object", ({ item, all_inventory(room) }), ({ 0, ({ being }) }));

    // A living newcomer whose arrival makes the room destruct itself: the
    // newcomer has no other way out and goes with it.
    r2 = actor("Trap");
    r2->set_plan("init", "self");
    n = living_actor("Newcomer");
    check("a room destructing itself in the newcomer's init", catch (n->move(r2)), 0);
    check("the newcomer was asked to leave and went with the room",
          ({ LOG->take(), r2, n }), ({ ({ "init Trap tp Newcomer", "mod Newcomer 0" }), 0, 0 }));

    // The same room inside another: the newcomer leaves for it, and that
    // move runs inside the first one's init.
    outer = actor("Outer");
    r2 = actor("Trap2");
    r2->set_plan("init", "self");
    r2->move(outer);
    n = living_actor("Newcomer2");
    n->set_leaves();
    LOG->take();
    check("a move made by move_or_destruct inside another move's init", catch (n->move(r2)), 0);
    // Arriving in Outer, the newcomer meets Trap2 there, still being
    // destructed, and runs its init (which has done its destructing).
    check("the calls in order", LOG->take(),
          ({ "init Trap2 tp Newcomer2", "mod Newcomer2 Outer", "init Outer tp Newcomer2", "init Trap2 tp Newcomer2" }));
    check("the newcomer is in the outer room", ({ r2, environment(n), all_inventory(outer) }), ({ 0, outer, ({ n }) }));

    // An init that destructs an object two places further on: the walk
    // meets the one between and finds nothing after it.
    {
        object hub = actor("Hub"), o1 = actor("o1"), o2 = actor("o2"), o3 = actor("o3");
        o3->move(hub);
        o2->move(hub);
        o1->move(hub);
        o1->set_plan("init", o3);
        n = living_actor("N");
        LOG->take();
        check("an init destructing an object further on than the next", catch (n->move(hub)), 0);
        check("the init calls", LOG->take(), ({ "init Hub tp N", "init o1 tp N", "init o2 tp N" }));
        check("the room after it", ({ o3, all_inventory(hub) }), ({ 0, ({ n, o1, o2 }) }));
    }

    // An object in a call chain destructed by the last one called: each
    // caller finishes and returns what it built.
    {
        object a1 = actor("a1"), a2 = actor("a2"), a3 = actor("a3");
        mixed r = a1->pass(({ a2, a3 }), ({ a1, a2 }));
        check("callers destructed deep in a call chain return afterwards", r,
              ({ "a1", ({ "a2", "bottom", 0, 0 }), 0, this_object() }));
        check("the callers are gone, the last one called lives", ({ a1, a2, objectp(a3) }), ({ 0, 0, 1 }));
    }

    // What a destructed current object still gets.
    {
        object d = actor("Doomed");
        LOG->take();
        check("a destructed current object: no this_object, no call_out, no call_other, no move",
              d->die_and_look(room),
              ({ 0, "Doomed", 0, 0, "*move_object(): can't move a destructed object\n" }));
        check("its call_other did not run", LOG->take(), ({ }));
    }

    // A listener that destructs the room it hears in: the room's contents
    // are asked to leave, the listener among them while it still listens.
    {
        object hall = actor("Hall"), b = living_actor("Bystander"), l = living_actor("Listener");
        b->move(hall);
        l->move(hall);
        l->set_plan("catch_tell", hall);
        LOG->take();
        tell_room(hall, "hello\n");
        check("catch_tell destructing its room", LOG->take(),
              ({ "told Listener", "mod Listener 0", "mod Bystander 0" }));
        check("the room and all in it are gone", ({ hall, b, l }), ({ 0, 0, 0 }));
    }
}

// ---- destructed by the parser's and present's calls ----

void searched() {
    object stage = actor("Stage"), g = living_actor("Giver"), p = actor("P"), q = actor("Q");
    object shelf = actor("Shelf"), p1 = actor("p1"), p2 = actor("p2"), p3 = actor("p3");

    // Q then P in the stage: P's init runs last, so its action is newest.
    p->offer("go", 0);
    q->offer("go", 1);
    p->move(stage);
    q->move(stage);
    g->move(stage);
    p->set_plan("act", g);
    LOG->take();
    // (Whether the older action still runs for the destructed giver is
    // not checked here.)
    check("an action destructing the command giver and answering 0",
          ({ catch (g->do_command("go")), LOG->take()[0], g }), ({ 0, "act P tp Giver", 0 }));

    g = living_actor("Giver2");
    g->move(stage);
    p->set_plan("act", q);
    LOG->take();
    check("an action destructing the next action's object and answering 0",
          catch (g->do_command("go")),
          "*Illegal to move or destruct an object defining actions from a verb function which returns zero.\n");
    check("only the first action ran", ({ LOG->take(), q }), ({ ({ "act P tp Giver2" }), 0 }));
    check("the giver keeps the action of the object still there", g->do_command("go"), 0);
    check("which ran", LOG->take(), ({ "act P tp Giver2" }));

    // The shelf holds p1, p2, p3 in this order.
    p3->move(shelf);
    p2->move(shelf);
    p1->move(shelf);
    p1->set_plan("id", p2);
    check("an id() destructing the next object: the walk goes on past it", present("p3", shelf), p3);
    check("the one destructed", ({ p2, all_inventory(shelf) }), ({ 0, ({ p1, p3 }) }));
    p1->set_plan("id", "self");
    check("an id() destructing its own object ends the search", present("p3", shelf), 0);
    check("the shelf after it", all_inventory(shelf), ({ p3 }));
    p3->set_plan("id", shelf);
    check("an id() destructing the environment searched", ({ present("p3", shelf), shelf, p3 }), ({ 0, 0, 0 }));
}

// ---- listeners destructing the next one to be told ----

void told() {
    object room = actor("Forum"), hall = actor("Atrium"), sp, t1, t2, t3, m1, m2, m3, r1, r2, s1, s2, s3, shouter;

    t3 = living_actor("t3");
    t2 = living_actor("t2");
    t1 = living_actor("t1");
    t3->move(room);
    t2->move(room);
    t1->move(room);
    t1->set_plan("catch_tell", t2);
    LOG->take();
    tell_room(room, "hi\n");
    check("tell_room: a listener destructing the next one", ({ LOG->take(), t2 }), ({ ({ "told t1", "told t3" }), 0 }));

    sp = living_actor("Speaker");
    t2 = living_actor("t2");
    sp->move(room);
    t2->move(room);
    t1->move(room);
    t1->set_plan("catch_tell", t2);
    LOG->take();
    sp->speak("hi\n");
    check("say: a listener destructing the next one", ({ LOG->take(), t2 }), ({ ({ "told t1", "told t3" }), 0 }));

    m3 = living_actor("m3");
    m2 = living_actor("m2");
    m1 = living_actor("m1");
    m3->move(hall);
    m2->move(hall);
    m1->move(hall);
    m1->set_plan("receive", m2);
    LOG->take();
    message("c", "m", hall);
    check("message to a room: a receiver destructing the next one", ({ LOG->take(), m2 }),
          ({ ({ "received m1", "received m3" }), 0 }));
    r1 = living_actor("r1");
    r2 = living_actor("r2");
    r1->set_plan("receive", r2);
    message("c", "m", ({ r1, r2 }));
    check("message to an array: a receiver destructing a later target", ({ LOG->take(), r2 }),
          ({ ({ "received r1" }), 0 }));

    // shout walks the list of all objects, newest first: s1, s2, s3.
    s3 = living_actor("s3");
    s2 = living_actor("s2");
    s1 = living_actor("s1");
    foreach (object s in ({ s3, s2, s1 }))
        s->move(hall);
    s1->set_plan("catch_tell", s2);
    shouter = living_actor("Shouter");
    shouter->move(room);
    LOG->take();
    shouter->yell("hey\n");
    check("shout: a listener destructing the next one in the object list",
          ({ filter(LOG->take(), (: member_array($1, ({ "told s1", "told s2", "told s3" })) >= 0 :)), s2 }),
          ({ ({ "told s1", "told s3" }), 0 }));
}

// ---- containers destructed inside containers ----

void containers() {
    object outer, mid, inner, gem, yard;

    // Destructing Outer destructs Mid, whose thing leaves into Outer, the
    // container being destructed, and is asked again from there.
    outer = actor("Outer");
    mid = actor("Mid");
    inner = actor("In");
    inner->set_leaves();
    mid->move(outer);
    inner->move(mid);
    LOG->take();
    destruct(outer);
    check("an object leaving into a container that is being destructed is asked again", LOG->take(),
          ({ "mod Mid 0", "mod In Outer", "mod In 0" }));
    check("nowhere to go: all are gone", ({ outer, mid, inner }), ({ 0, 0, 0 }));

    // The same in a yard: the thing ends there, with what it carries.
    yard = actor("Yard");
    outer = actor("Outer");
    mid = actor("Mid");
    inner = actor("In");
    gem = actor("gem");
    inner->set_leaves();
    outer->move(yard);
    mid->move(outer);
    inner->move(mid);
    gem->move(inner);
    LOG->take();
    destruct(outer);
    check("two levels of move_or_destruct", LOG->take(), ({ "mod Mid Yard", "mod In Outer", "mod In Yard" }));
    check("the leaver is in the yard", ({ outer, mid, environment(inner) }), ({ 0, 0, yard }));
    check("with what it carries", ({ deep_inventory(yard), present("gem", inner), present("gem", yard) }),
          ({ ({ inner, gem }), gem, 0 }));
    destruct(inner);
    check("destructing it takes the gem (told the yard) with it", ({ LOG->take(), gem, all_inventory(yard) }),
          ({ ({ "mod gem Yard" }), 0, ({ }) }));

    // An inhabitant that destructs itself when asked to leave.
    {
        object box = actor("Crate"), k1 = actor("k1"), k2 = actor("k2");
        k2->move(box);
        k1->move(box);
        k1->set_plan("move_or_destruct", "self");
        LOG->take();
        destruct(box);
        check("an inhabitant destructing itself in move_or_destruct", ({ LOG->take(), box, k1, k2 }),
              ({ ({ "mod k1 0", "mod k2 0" }), 0, 0, 0 }));
    }
}

// ---- shadow chains changed during a call through them ----

// A target under two shadows; v1 and v2 are what each shadow destructs
// during its next query_x ("bottom": the target).
mixed *chain(mixed v1, mixed v2) {
    object t = clone_object("/obj/target");
    object s1 = clone_object("/obj/life_shade"), s2 = clone_object("/obj/life_shade");
    s1->set_victim(v1 == "bottom" ? t : v1);
    s2->set_victim(v2 == "bottom" ? t : v2);
    s1->start(t, 1);
    s2->start(t, 2);
    return ({ t, s1, s2 });
}

void shadows() {
    object t, s1, s2;
    mixed *c;

    c = chain(0, 0);
    t = c[0], s1 = c[1], s2 = c[2];
    check("each shadow's call reaches the object directly below it", t->query_x(), 112);
    check("a call to the middle shadow goes to the top", s1->query_x(), 112);
    check("this_object() in a shadow is the shadow", t->me(), ({ s2, this_object() }));
    check("functions no shadow defines", t->who(), "target");
    check("remove_shadow of the bottom of a chain", ({ remove_shadow(t), shadow(t, 0), shadow(s1, 0), t->query_x() }),
          ({ 0, s1, s2, 112 }));

    s2->set_unlink(s1);
    check("the top unlinking the middle during a call", t->query_x(), 12);
    check("the chain after it", ({ query_shadowing(s2), query_shadowing(s1), shadow(t, 0), t->query_x() }),
          ({ t, 0, s2, 12 }));
    destruct(s1);
    destruct(t);
    check("the bottom takes the top with it", s2, 0);

    c = chain("self", 0);
    t = c[0], s1 = c[1], s2 = c[2];
    check("the middle destructing itself during a call: its call below gets nothing", t->query_x(), 12);
    check("the chain closed up", ({ s1, query_shadowing(s2), t->query_x() }), ({ 0, t, 12 }));
    destruct(t);
    check("and goes with its bottom", s2, 0);

    c = chain(0, "bottom");
    t = c[0], s1 = c[1], s2 = c[2];
    check("the top destructing the bottom during a call", t->query_x(), -8);
    check("the whole chain went", ({ t, s1, s2 }), ({ 0, 0, 0 }));

    c = chain("bottom", 0);
    t = c[0], s1 = c[1], s2 = c[2];
    check("the middle destructing the bottom during a call from the top", t->query_x(), -88);
    check("the whole chain went again", ({ t, s1, s2 }), ({ 0, 0, 0 }));
}

// ---- blueprints and virtual objects destructed and loaded again ----

object c1, c2;

void blueprints() {
    object bp, bp2, v, v2;
    string vname = "/virtual/life_combos";

    bp = load_object(PROG);
    c1 = clone_object(PROG, bp);
    check("a clone whose create destructs its blueprint", ({ objectp(c1), bp, find_object(PROG) }), ({ 1, 0, 0 }));
    check("the clone still runs the program", c1->version(), 1);
    bp2 = load_object(PROG);
    check("the name loads again", ({ objectp(bp2), file_name(bp2), children(PROG) }), ({ 1, PROG, ({ bp2, c1 }) }));
    destruct(bp2);
    c2 = clone_object(PROG);
    check("cloning a name whose blueprint was just destructed loads it",
          ({ c2->version(), objectp(find_object(PROG)), sizeof(children(PROG)) }), ({ 1, 1, 3 }));

    {
        object c = clone_object(PROG);
        string name = file_name(c);
        destruct(c);
        check("a destructed clone's name", ({ find_object(name), load_object(name) }), ({ 0, 0 }));
    }
    {
        object twin = load_object("/obj/life_twin"), other = twin->query_twin();
        check("a blueprint cloning itself in its create",
              ({ clonep(other), other->query_twin(), children("/obj/life_twin") }), ({ 1, 0, ({ other, twin }) }));
        destruct(other);
        destruct(twin);
    }
    check("call_other to a file whose create destructs it", catch (call_other("/obj/selfdest", "anything")),
          "*call_other() couldn't find object\n");

    v = load_object(vname);
    destruct(v);
    check("a destructed virtual object is not found", find_object(vname), 0);
    v2 = load_object(vname);
    check("it is made again", ({ v, objectp(v2), virtualp(v2), file_name(v2), v2->query_asked_for() }),
          ({ 0, 1, 1, vname, vname }));
    destruct(v2);

    // The inherited blueprint destructs itself each time it is loaded, so
    // the inheriting file keeps asking for it.
    {
        mixed err = catch (load_object("/obj/life_inh_top"));
        check("inheriting a program whose blueprint destructs itself",
              ({ stringp(err) && strsrch(err, "*Inherit chain too deep: > 30 ") == 0,
                 find_object("/obj/life_inh_top"), find_object("/obj/life_inh_base") }), ({ 1, 0, 0 }));
    }

    debug_message("EDIT obj/life_prog.c v2");
}

void after_edit() {
    object c3;
    destruct(find_object(PROG));
    c3 = clone_object(PROG);
    check("after an edit, new clones run the new program, old ones the old",
          ({ c1->version(), c2->version(), c3->version(), find_object(PROG)->version() }), ({ 1, 1, 2, 2 }));
    destruct(c1);
    destruct(c2);
    destruct(c3);
    destruct(find_object(PROG));
    debug_message("RESTORE obj/life_prog.c");
}

// ---- heart beats and call-outs ----

object hb_z, hb_a, hb_b, hb_b2, hb_c, hb_d, hb_e, hb_p, hb_q, hb_r, co_x, co_y, co_w, co_k, co_l, host, shade;
object sefun_clone, breeder, after_breeder, failing;
int h_self, self_runs;
mixed *self_seen;
int tries, edited;

// Two call-outs of this name: the first to run removes the other.
void self_removing() {
    int left;
    self_runs++;
    left = remove_call_out("self_removing");
    self_seen = ({ remove_call_out(h_self), find_call_out(h_self), left > 0 && left <= 30,
                   remove_call_out("self_removing") });
}

void timed() {
    object gone;

    // A turns itself off and destructs a box holding B and B2, the next
    // two in the table, in its first heart beat; C, after them, is still
    // served in that cycle.
    hb_a = actor("A");
    hb_b = actor("B");
    hb_b2 = actor("B2");
    hb_c = actor("C");
    hb_a->start_beat();
    hb_b->start_beat();
    hb_b2->start_beat();
    hb_c->start_beat();
    {
        object box = actor("Box");
        hb_b->move(box);
        hb_b2->move(box);
        hb_a->set_plan("heart_beat", box);
    }
    hb_a->set_plan("beat_off", 1);
    // Z turns its heart beat off and on again in its first one: the new
    // entry waits for the next cycle.
    hb_z = actor("Z");
    hb_z->set_plan("beat_restart", 1);
    hb_z->start_beat();
    // D destructs itself in its heart beat, before its call-out is due.
    hb_d = actor("D");
    hb_d->set_plan("heart_beat", "self");
    hb_d->start_beat();
    hb_d->start_call_out(1);
    // E's heart beat makes a call-out and stops; the call-out starts the
    // heart beat again, which stops for good.
    hb_e = actor("E");
    hb_e->set_plan("beat_call_out", 1);
    hb_e->set_plan("beat_off", 1);
    hb_e->set_plan("call_out_beat", 1);
    hb_e->start_beat();
    // Destructed before anything fires.
    gone = actor("Gone");
    gone->start_beat();
    gone->start_call_out(1);
    destruct(gone);
    // Call-outs due in the same second run newest first: X's destructs Y
    // before Y's is reached; W's destructs W before its second one.
    co_y = actor("Y");
    co_x = actor("X");
    co_w = actor("W");
    co_y->start_call_out(1);
    co_x->start_call_out(1);
    co_x->set_plan("call_out", co_y);
    co_w->start_call_out(1);
    co_w->start_call_out(1);
    co_w->set_plan("call_out", "self");

    // Q destructs P, the one before it in the table: R is still served.
    hb_p = actor("P");
    hb_q = actor("Q");
    hb_r = actor("R");
    hb_p->start_beat();
    hb_q->start_beat();
    hb_r->start_beat();
    hb_q->set_plan("heart_beat", hb_p);
    hb_q->set_plan("beat_off", 1);
    hb_r->set_plan("beat_off", 1);
    // K's first call-out removes all of K's others; L's, in the same second
    // and made before them, still runs.
    co_l = actor("L");
    co_k = actor("K");
    co_l->start_call_out(1);
    for (int i = 0; i < 3; i++)
        co_k->start_call_out(1);
    co_k->set_plan("call_out_clear", 1);
    // A shadow whose heart beat runs for the living object it shadows, and
    // destructs it: the shadow goes with it, in its own heart beat.
    host = living_actor("Host");
    shade = clone_object("/obj/life_shade");
    shade->start(host, 1);
    shade->start_beat(host);

    // A blueprint's heart beat cloning it turns itself off; the one after
    // it is still served in that cycle.
    breeder = load_object("/obj/life_breeder");
    after_breeder = actor("AfterBreeder");
    after_breeder->start_beat();
    after_breeder->set_plan("beat_off", 1);
    // Last in the table (a failing heart beat ends its cycle): destructs
    // itself, then fails.
    failing = actor("Failing");
    failing->set_plan("heart_beat", "self");
    failing->set_plan("beat_error", 1);
    failing->start_beat();

    // A call-out's this_player() is the one at its making while that one
    // lives; then its own object if living, else none.
    {
        object x1 = actor("X1"), x2 = actor("X2"), x3 = living_actor("X3"), g;
        living_actor("G1");
        x1->start_call_out_tp(1);
        g = living_actor("G2");
        x2->start_call_out_tp(1);
        x3->start_call_out_tp(1);
        destruct(g);
    }

    call_out("self_removing", 30);
    h_self = call_out("self_removing", 1);

    // Compiled before the simul_efun group reloads the simul_efun object.
    sefun_clone = clone_object("/obj/life_sefun");
}

int all_seen() {
    return sizeof(LOG->peek("beat E")) == 2 && sizeof(LOG->peek("beat C")) > 0 && self_runs
        && sizeof(LOG->peek("call_out X")) && sizeof(LOG->peek("call_out W")) && sizeof(LOG->peek("beat D"))
        && sizeof(LOG->peek("call_out_tp X1")) && sizeof(LOG->peek("breed")) && sizeof(LOG->peek("beat Failing")) && sizeof(LOG->peek("beat R")) && sizeof(LOG->peek("beat Z")) >= 2 && sizeof(LOG->peek("call_out L")) && sizeof(LOG->peek("shade beat"))
        && edited;
}

void look() {
    string *notes;
    // The edit asked for in run() has been made by now (a moment later).
    if (!edited) {
        edited = 1;
        after_edit();
    }
    if (!all_seen() && ++tries < 20) {
        call_out("look", 1);
        return;
    }
    notes = LOG->take();
    check("a heart beat destructing the next one and stopping itself",
          ({ filter(notes, (: member_array($1, ({ "beat A", "beat B", "beat B2" })) >= 0 :)), hb_b, hb_b2,
             query_heart_beat(hb_a) }),
          ({ ({ "beat A" }), 0, 0, 0 }));
    check("the one after them was served in the same cycle",
          ({ hb_c->query_beats() > 0, hb_c->query_first_beat() == hb_a->query_first_beat() }), ({ 1, 1 }));
    check("a heart beat destructing its object drops its call-out",
          ({ filter(notes, (: $1[<2..] == " D" :)), hb_d }), ({ ({ "beat D" }), 0 }));
    check("a heart beat making a call-out that starts it again",
          ({ filter(notes, (: $1[<2..] == " E" :)), query_heart_beat(hb_e) }),
          ({ ({ "beat E", "call_out E", "beat E" }), 0 }));
    check("an object destructed before its heart beat and call-out",
          filter(notes, (: strsrch($1, "Gone") >= 0 :)), ({ }));
    check("a call-out destructing the owner of one due in the same second",
          ({ filter(notes, (: $1 == "call_out X" || $1 == "call_out Y" :)), co_y }), ({ ({ "call_out X" }), 0 }));
    check("a call-out destructing its own object drops its other one",
          ({ filter(notes, (: $1 == "call_out W" :)), co_w }), ({ ({ "call_out W" }), 0 }));
    check("a heart beat turned off and on in itself waits for the next cycle",
          ({ sizeof(hb_z->query_beat_times()) >= 2, sizeof(hb_z->query_beat_times()) >= 2
             && hb_z->query_beat_times()[0] != hb_z->query_beat_times()[1] }), ({ 1, 1 }));
    check("a heart beat destructing the one before it",
          ({ filter(notes, (: member_array($1, ({ "beat P", "beat Q", "beat R" })) >= 0 :)), hb_p }),
          ({ ({ "beat P", "beat Q", "beat R" }), 0 }));
    check("the one after it was served in the same cycle",
          ({ hb_q->query_first_beat() == hb_r->query_first_beat() }), ({ 1 }));
    check("a call-out removing its object's others in the same second",
          filter(notes, (: member_array($1, ({ "call_out K", "call_out L" })) >= 0 :)),
          ({ "call_out K", "call_out L" }));
    check("a shadow's heart beat runs for the object it shadows and may destruct it",
          ({ filter(notes, (: strsrch($1, "shade beat") == 0 :)), host, shade }),
          ({ ({ "shade beat tp Host" }), 0, 0 }));
    check("a blueprint's heart beat cloning it",
          ({ filter(notes, (: $1 == "breed" :)), query_heart_beat(breeder), clonep(breeder->query_kid()),
             after_breeder->query_first_beat() == breeder->query_bred_at() }), ({ ({ "breed" }), 0, 1, 1 }));
    check("a heart beat failing after destructing its object",
          ({ filter(notes, (: $1 == "beat Failing" :)), failing }), ({ ({ "beat Failing" }), 0 }));
    destruct(breeder->query_kid());
    destruct(breeder);
    check("a call-out's this_player()", filter(notes, (: strsrch($1, "call_out_tp") == 0 :)),
          ({ "call_out_tp X3 X3", "call_out_tp X2 0", "call_out_tp X1 G1" }));
    check("a call-out removing itself and its namesake",
          ({ self_runs, self_seen }), ({ 1, ({ -1, -1, 1, -1 }) }));
    {
        object again;
        destruct(find_object("/obj/life_sefun"));
        again = load_object("/obj/life_sefun");
        check("simul_efuns from code compiled before and after the reload",
              ({ sefun_clone->echo(7), again->echo(8), sefun_clone->version(), again->version() }),
              ({ ({ sefun_clone, "simul", 7 }), ({ again, "simul", 8 }), sefun_version(), sefun_version() }));
        destruct(sefun_clone);
        destruct(again);
    }
    foreach (object ob in made)
        if (ob)
            destruct(ob);
    finished();
}

void run() {
    LOG->take();
    moments();
    searched();
    told();
    containers();
    shadows();
    blueprints();
    timed();
    // enable_commands left the last living object made this_player() for
    // the rest of this evaluation (the later groups' preloads): one that
    // is destructed at once leaves them none.
    destruct(living_actor("Last"));
    LOG->take();
    wait_here();
    call_out("look", 1);
}
