// environment.c — the containment tree and what lives in it: moving and
// the order of init calls, actions and the action parser, living names,
// present, the inventory efuns, the message efuns, and a container that is
// destructed with things inside.
//
// The helpers note what happens to them in /obj/env_log; each being keeps
// what it is told (catch_tell) and sent (receive_message).
#include <check.h>

// Builds small worlds of cloned rooms, beings and props, one per scenario function called from
// run(), and compares what the driver did with literal expected values through check(). Evidence
// comes from two places: the shared log read with take(), and the text each being collects, read
// with take_heard() and take_received(). Reading also empties these records, so set-up moves are
// followed by a throwaway read that keeps their lines out of the next comparison. Within a
// function, later checks build on the positions, answers and actions that earlier steps left
// behind, so the steps cannot be reordered freely. Clones are remembered and destructed at the
// end.
#define LOG "/obj/env_log"

// Clones to clean up in run(). An entry reads as 0 once its object has been destructed during a
// scenario, so users of the list must test it first.
object *made = ({ });

// The new room is in no environment. Its label is what log lines carry: place("R") later shows up
// as "init R tp B".
object place(string label) {
    object ob = clone_object("/obj/env_place");
    ob->setup(label);
    made += ({ ob });
    return ob;
}

object being(string label) {
    object ob = clone_object("/obj/env_being");
    ob->setup(label);
    made += ({ ob });
    return ob;
}

// The names are what the thing answers to in presence(): with ({ "apple", "fruit" }) it is found
// under either word.
object prop(string label, string *names) {
    object ob = clone_object("/obj/env_prop");
    ob->setup(label, names);
    made += ({ ob });
    return ob;
}

// What each of `obs` has heard since it was last asked.
mixed *heard(object *obs) {
    // The result has one array per object, in the order of `obs`, so an expected value must list
    // them the same way. Two calls in a row give empty arrays the second time.
    return map(obs, (: $1->take_heard() :));
}

// The first line of an error: the kinds it lists after it are the efun
// table's business.
string first_line(string err) {
    // `err` has to be a real message: catch gives 0 when nothing was raised, and explode() does
    // not accept 0.
    return explode(err, "\n")[0];
}

string *verbs_of(object who) {
    // Element 0 of each command entry is its verb. The order is kept, newest action first, which
    // is why callers can take [0] as the latest verb.
    return map(who->my_commands(), (: $1[0] :));
}

// Each case: ({ name, function that moves something, the init calls noted }).
void moving() {
    // These objects serve all the cases below in turn. Where one case leaves B, I, A, J and K
    // decides which init calls the next one expects.
    object r = place("R"), r2 = place("R2"), r3 = place("R3");
    object a = being("A"), b = being("B");
    object i = prop("I", ({ "thing" })), j = prop("J", ({ })), k = prop("K", ({ }));
    object p2 = prop("P2", ({ }));
    mixed *cases;
    string jname;

    // P2 waits in R2 as a witness: if the walk went on after A was sent away, an "init P2 tp A"
    // line would appear.
    p2->move(r2);
    r2->set_trap(r3);
    LOG->take();
    // The moves are wrapped in function pointers so that they run one at a time in the loop, not
    // while the array is built. $(b) fixes the object in the pointer at this moment, since a local
    // variable cannot be used there directly.
    cases = ({
        ({ "a living object into an empty room", (: $(b)->move($(r)) :), ({ "init R tp B" }) }),
        ({ "a thing into a room with a living object", (: $(i)->move($(r)) :), ({ "init I tp B" }) }),
        // R holds I and B (newest first): the room, then each object in
        // list order, the newcomer's init for a living one before its own.
        ({ "a living object into a room with a thing and a living one", (: $(a)->move($(r)) :),
           ({ "init R tp A", "init I tp A", "init A tp B", "init B tp A" }) }),
        ({ "a thing into a room with two living objects runs its init twice",
           (: $(j)->move($(r)) :), ({ "init J tp A", "init J tp B" }) }),
        ({ "a thing into a living object", (: $(k)->move($(a)) :), ({ "init K tp A" }) }),
        // R2's init sends A on to R3: nothing else in R2 meets A.
        ({ "a room whose init moves the newcomer away", (: $(a)->move($(r2)) :),
           ({ "init R2 tp A", "init R3 tp A" }) }),
    });
    // One take() after each move both fetches that case's lines and clears them for the next.
    foreach (mixed *c in cases) {
        evaluate(c[1]);
        check("init calls: " + c[0], LOG->take(), c[2]);
    }
    check("the trapped newcomer ends up where it was sent", environment(a), r3);
    check("what it carries went with it", ({ environment(k), all_inventory(a) }), ({ a, ({ k }) }));

    check("moving into itself", catch (r->move(r)), "*Can't move object inside itself.\n");
    check("moving into something it contains", catch (r->move(i)), "*Can't move object inside itself.\n");
    check("moving into something deeper inside", catch (a->move(k)), "*Can't move object inside itself.\n");
    check("a failed move leaves the tree alone", ({ environment(r), environment(i) }), ({ 0, r }));

    // An init that destructs an object the walk has still to reach.
    {
        object r4 = place("R4"), killer = prop("Killer", ({ })), prey = prop("Prey", ({ })), c = being("Cc");
        // Prey goes in before Killer, so Killer is nearer the head of R4's list and its init runs
        // first. The other way round Prey would already have had its turn and the error would not
        // arise.
        prey->move(r4);
        killer->move(r4);
        killer->set_victim(prey);
        check("an object destructed at a call of init", catch (c->move(r4)),
              "*An object was destructed at call of init()\n");
        // The newcomer is placed before the init calls start, so an error raised during them does
        // not undo the move.
        check("the newcomer stays where it was put", environment(c), r4);
    }
    // The name has to be saved now, because `j` reads as 0 after the destruct.
    jname = file_name(j);
    destruct(j);
    check("moving to a clone that has gone, by name", catch (i->move(jname)),
          "*move_object failed: could not find destination\n");
    LOG->take();
}

// The parser, with being A in a room where P and Q offer actions.
void actions() {
    object r = place("Hall"), far = place("Far");
    object a = being("A");
    object p = prop("P", ({ })), q = prop("Q", ({ })), g, x, y;
    mixed *cases;

    // Offers are made before anything moves: they turn into actions when A meets the thing in the
    // room, which happens at a->move(r). An offer made later needs a new meeting to take effect.
    p->offer("act", "push", 0);
    p->offer("act", "l", 1);                 // any command beginning with "l"
    p->offer("act", "'", 2);                 // the rest of the word is the argument
    p->offer("act", ({ "pull", "tug", 5 }), 0);
    p->offer("act_tp", "whoami", 0);
    p->offer("act_relay", "relay", 0);
    p->offer_pointer("poke");
    q->offer("act", "", 0);                  // every command
    q->offer("act", "push", 0);
    // R holds Q then P: P's init runs last, so its actions are newer.
    p->move(r);
    q->move(r);
    a->move(r);
    LOG->take();

    // An entry is ({ verb, flag, object, function }). "poke" was offered last by P and therefore
    // heads the list; being a function pointer, it shows flag 4 and "<function>" in place of a
    // name.
    check("the newest actions come first in commands()", a->my_commands()[0..1],
          ({ ({ "poke", 4, p, "<function>" }), ({ "relay", 0, p, "act_relay" }) }));
    check("flags in commands()", filter(a->my_commands(), (: member_array($1[0], ({ "l", "'" })) >= 0 :)),
          ({ ({ "'", 2, p, "act" }), ({ "l", 1, p, "act" }) }));
    // The array's verbs are added from left to right, so "tug" is newer than "pull" and comes
    // first; the 5 leaves no entry.
    check("every verb of a verb array, non-strings skipped",
          filter(verbs_of(a), (: $1 == "pull" || $1 == "tug" :)), ({ "tug", "pull" }));
    check("the oldest action is last", a->my_commands()[<1], ({ "", 0, q, "act" }));
    check("query_verb outside an action", query_verb(), 0);

    // ({ command, the actions that ran }); each is taken (answer 1).
    cases = ({
        ({ "push button", ({ "act P push [button]" }) }),
        ({ "push", ({ "act P push <none>" }) }),
        ({ "push   ", ({ "act P push <none>" }) }),
        ({ "push the red  button", ({ "act P push [the red  button]" }) }),
        ({ "look around", ({ "act P look [around]" }) }),
        ({ "lx", ({ "act P lx <none>" }) }),
        ({ "'hello there world", ({ "act P hello [hello there world]" }) }),
        ({ "'", ({ "act P  []" }) }),
        ({ "tug rope", ({ "act P tug [rope]" }) }),
        ({ "pull", ({ "act P pull <none>" }) }),
        ({ "pushy", ({ "act Q pushy <none>" }) }),
        ({ "dance wildly", ({ "act Q dance [wildly]" }) }),
        ({ "poke it", ({ "act P poke [it]" }) }),
        ({ "whoami", ({ "tp A" }) }),
    });
    foreach (mixed *c in cases) {
        int cost = a->do_command(c[0]);
        check("command \"" + c[0] + "\"", ({ cost > 0, LOG->take() }), ({ 1, c[1] }));
    }
    // Padding an empty string with z gives a word of 150 letters that none of P's verbs match, so
    // Q logs it. With the verb cut to 99 the line is 6 + 99 + 7 = 112 characters long.
    check("a long first word is cut for query_verb",
          ({ a->do_command(sprintf("%'z'150s", "")) > 0, map(LOG->take(), (: strlen :)) }), ({ 1, ({ strlen("act Q ") + 99 + strlen(" <none>") }) }));
    check("a command of spaces reaches no action", ({ a->do_command("   "), LOG->take() }), ({ 0, ({ }) }));

    // Priorities: an action that answers 0 passes the command on.
    p->set_answer(0);
    check("a newer action answering 0 passes the command on",
          ({ a->do_command("push button") > 0, LOG->take() }),
          ({ 1, ({ "act P push [button]", "act Q push [button]" }) }));
    q->set_answer(0);
    // Q appears twice because two of its actions match: "push" and then the older empty verb. Both
    // log the same text.
    check("when every action answers 0 the command is not taken",
          ({ a->do_command("push button"), LOG->take() }),
          ({ 0, ({ "act P push [button]", "act Q push [button]", "act Q push [button]" }) }));
    // Both must answer 1 again, or the commands below would be passed on and log extra lines.
    p->set_answer(1);
    q->set_answer(1);
    // The limit lies between these two checks: 1000 characters are refused, while "push " plus 994
    // letters, 999 in all, is accepted. The padding is turned into y because trailing spaces are
    // dropped from a command, as "push   " showed above.
    check("a command that is too long", catch (a->do_command(sprintf("%1000s", "x"))), "*Too long command.\n");
    check("the longest command", ({ a->do_command("push " + replace_string(sprintf("%994s", ""), " ", "y")) > 0,
                                    sizeof(LOG->take()) }), ({ 1, 1 }));

    // Faulty actions, offered by G, which comes in now: its actions are the
    // newest, "ghost" (the last one added) at the head.
    g = prop("G", ({ }));
    g->offer("act", "zap", 0);
    g->offer("act_remove", "rm", 0);
    g->offer("#act", "hash", 0);
    g->offer("no_such_fn", "ghost", 0);
    g->move(r);
    LOG->take();
    // A does not move here; G's arrival alone is enough for A to gain its actions.
    check("a thing that comes in gives its actions at once", a->my_commands()[0..1],
          ({ ({ "ghost", 0, g, "no_such_fn" }), ({ "hash", 0, g, "#act" }) }));
    check("an action whose function is missing", catch (a->do_command("ghost")),
          "*Function for verb 'ghost' not found.\n");
    check("an action on a name beginning with #", catch (a->do_command("hash")), "*Illegal function name.\n");
    g->set_answer(0);
    // The removal happens before the action returns, and the 0 it returns then raises the error.
    // That is why the next check finds "remove 1" in the log and "zap" falling through to Q.
    check("remove_action from an action answering 0", catch (a->do_command("rm")),
          "*Illegal to call remove_action() from a verb returning zero.\n");
    check("the action was removed all the same", ({ LOG->take(), a->do_command("zap") > 0, LOG->take() }),
          ({ ({ "remove 1" }), 1, ({ "act Q zap <none>" }) }));
    g->set_answer(1);
    // "zap" is already gone, so this second try removes nothing and logs "remove 0"; with an
    // answer of 1 no error follows.
    check("remove_action of nothing", ({ a->do_command("rm") > 0, LOG->take() }), ({ 1, ({ "remove 0" }) }));
    // A newer action: "ghost" is no longer at the head, and a missing
    // function there only passes the command on.
    y = prop("Y", ({ }));
    y->offer("act", "yawn", 0);
    y->move(r);
    LOG->take();
    check("a missing function below the head passes the command on",
          ({ a->do_command("ghost") > 0, LOG->take() }), ({ 1, ({ "act Q ghost <none>" }) }));

    // Who may offer actions: only objects near this_player().
    x = prop("X", ({ }));
    x->move(far);
    // A command is plain text, so X is handed over by file name. P's action runs with A as
    // this_player(), and "taught" is the verb that appears on A when X is close enough.
    a->do_command("relay " + file_name(x));
    check("a thing in another room offers nothing", member_array("taught", verbs_of(a)), -1);
    x->move(a);
    a->do_command("relay " + file_name(x));
    check("a thing carried offers actions", verbs_of(a)[0], "taught");
    // Array elements are evaluated from left to right, so X has left before the verbs are read.
    // The first 0 is merely what the move call gives.
    check("taking a carried thing away takes its actions",
          ({ x->move(far), member_array("taught", verbs_of(a)) }), ({ 0, -1 }));
    x->move(r);
    a->do_command("relay " + file_name(x));
    check("a thing beside offers actions", verbs_of(a)[0], "taught");

    // A shadow's actions belong to the object it shadows, and may not name
    // that object's static functions.
    {
        object shade = clone_object("/obj/env_shade");
        made += ({ shade });
        // X is already in the room, so a new offer has no effect yet. Sending it out and back
        // makes it meet A again and hand over "shade".
        x->offer("act_shade", "shade", 0);
        x->move(far);
        x->move(r);
        check("a shadow", shade->start(x), x);
        check("a shadowing object cannot be moved", catch (shade->shade_move(r)),
              "*Can't move an object that is shadowing.\n");
        a->do_command("shade " + file_name(shade));
        // The three verbs are filtered together to show two things at once: "shaded" is listed
        // under X and not under the shadow, and "secret" and "private" were not added.
        check("a shadow's action is the shadowed object's",
              filter(a->my_commands(), (: member_array($1[0], ({ "shaded", "secret", "private" })) >= 0 :)), ({ ({ "shaded", 0, x, "act" }) }));
        LOG->take();
        check("and runs there", ({ a->do_command("shaded in") > 0, LOG->take() }), ({ 1, ({ "act X shaded [in]" }) }));
        destruct(shade);
    }

    // Actions go with their object.
    g->move(far);
    LOG->take();
    // With G gone nothing but Q's empty verb matches "rm", so the command is still taken, by Q.
    check("a thing that leaves takes its actions", ({ member_array("rm", verbs_of(a)), a->do_command("rm") > 0, LOG->take() }),
          ({ -1, 1, ({ "act Q rm <none>" }) }));
    // An action that takes its own object away and answers 0.
    g = prop("Walker", ({ }));
    g->offer("act_leave", "walk", 0);
    g->set_elsewhere(far);
    g->set_answer(0);
    g->move(r);
    check("moving an object defining actions from an action answering 0", catch (a->do_command("walk")),
          "*Illegal to move or destruct an object defining actions from a verb function which returns zero.\n");
    // As with remove_action, the error comes after the fact: the action has already moved its
    // object when its 0 is looked at.
    check("the move itself stands", environment(g), far);
    g->set_elsewhere(r);
    // Leaving took "walk" away from A, so the thing has to come in again before the command can be
    // repeated.
    g->move(r);
    g->set_elsewhere(far);
    g->set_answer(1);
    check("the same move from an action answering 1", ({ a->do_command("walk") > 0, environment(g) }), ({ 1, far }));
    LOG->take();

    destruct(p);
    // Q's own "push" had been shadowed by P's newer one and now answers.
    check("a destructed thing's actions go", ({ a->do_command("push x") > 0, LOG->take() }),
          ({ 1, ({ "act Q push [x]" }) }));
    a->move(far);
    check("leaving the room leaves its actions", member_array("push", verbs_of(a)), -1);
    a->move(r);
    LOG->take();

    // Living or not.
    check("enable_commands makes the object this_player()", a->start_and_ask(), a);
    check("living", ({ living(a), living(q) }), ({ 1, 0 }));
    check("livings() holds the living", ({ member_array(a, livings()) >= 0, member_array(q, livings()) }), ({ 1, -1 }));
    a->stop();
    check("disable_commands", ({ living(a), member_array(a, livings()) }), ({ 0, -1 }));
    // A still stands beside Q, whose empty verb takes any word, so the 0 and the empty log come
    // from A not being living and not from a missing action.
    check("an object that is not living gives no commands", ({ a->do_command("push x"), LOG->take() }), ({ 0, ({ }) }));
    a->start();

    // Living names.
    a->name_me("envgroup alpha");
    check("find_living", find_living("envgroup alpha"), a);
    check("find_player ignores objects that never had a connection", find_player("envgroup alpha"), 0);
    a->stop();
    check("find_living ignores an object that is not living", find_living("envgroup alpha"), 0);
    a->start();
    check("and finds it again once it lives", find_living("envgroup alpha"), a);
    a->name_me("envgroup beta");
    check("a new living name replaces the old", ({ find_living("envgroup alpha"), find_living("envgroup beta") }),
          ({ 0, a }));
    destruct(a);
    check("find_living after destruct", find_living("envgroup beta"), 0);

    // Two objects of one living name: the one named last is found first;
    // a match further down its chain is moved to the front.
    x = being("Twin1");
    y = being("Twin2");
    x->name_me("envgroup twin");
    y->name_me("envgroup twin");
    check("the object named last is found", find_living("envgroup twin"), y);
    y->stop();
    check("the other one when it is not living", find_living("envgroup twin"), x);
    y->start();
    // Walking the chain: Y was in front; while Y was stopped the search passed it, found X and
    // moved X forward. Y living again does not bring it back to the front.
    check("the one found last stays in front", find_living("envgroup twin"), x);

    // disable_commands takes away the actions the object gave.
    x->offer("wave", "wave");
    // A fresh room is needed, since in the first one Q's empty verb would take "wave" from either
    // twin.
    r = place("Meadow");
    y->move(r);
    x->move(r);
    // The moves have logged init lines as well, so the last line alone is compared.
    check("a living object offers actions to another, not to itself",
          ({ y->do_command("wave") > 0, LOG->take()[<1], x->do_command("wave") }), ({ 1, "wave Twin1", 0 }));
    x->stop();
    check("disable_commands takes them back", ({ y->do_command("wave"), member_array("wave", verbs_of(y)) }), ({ 0, -1 }));
}

void presence() {
    object r = place("Yard"), other = place("Shed");
    object c = being("C");
    object apple1 = prop("apple1", ({ "apple", "fruit" })), apple2 = prop("apple2", ({ "apple" }));
    object key = prop("key", ({ "key" })), rake = prop("rake", ({ "rake" }));
    mixed *cases;

    // The order of these moves fixes the numbering. The newest object is listed first, so in the
    // yard apple2 counts as the first "apple" and apple1 as the second.
    apple1->move(r);
    apple2->move(r);
    c->move(r);
    // The key is carried by C so that a search can also start from inside a being: from there C is
    // found by name, but handing over C itself gives 0.
    key->move(c);
    rake->move(other);
    LOG->take();

    // ({ name, result, result wanted }).
    cases = ({
        ({ "a name in an environment", present("apple", r), apple2 }),
        ({ "the second of a name", present("apple 2", r), apple1 }),
        ({ "the first of a name, by number", present("apple 1", r), apple2 }),
        ({ "one past the last", present("apple 3", r), 0 }),
        ({ "a name only the second answers to", present("fruit", r), apple1 }),
        ({ "a name nothing answers to", present("pear", r), 0 }),
        ({ "an object in the environment", present(apple1, r), apple1 }),
        ({ "an object elsewhere", present(key, r), 0 }),
        ({ "a name in an empty environment", present("apple", apple1), 0 }),
        // Without an environment: what the current object carries, then
        // its environment itself, then what lies beside it.
        ({ "an object carried", c->look_for(key), key }),
        ({ "an object in the same room", c->look_for(apple1), apple1 }),
        ({ "an object in another room", c->look_for(rake), 0 }),
        ({ "a name carried", c->look_for("key"), key }),
        ({ "a name beside", c->look_for("apple"), apple2 }),
        ({ "the second of a name beside", c->look_for("apple 2"), apple1 }),
        ({ "the environment by its own name", c->look_for("Yard"), r }),
        ({ "the environment of a carried thing by name", key->look_for("being", 0), c }),
        ({ "the environment of a carried thing as an object", key->look_for(c, 0), 0 }),
        ({ "an environment given: its inventory only", key->look_for("Yard", r), 0 }),
    });
    // Unlike in moving(), the lookups already ran while the array was built; this loop just
    // compares the stored results.
    foreach (mixed *cs in cases)
        check("present: " + cs[0], cs[1], cs[2]);
    LOG->take();
    // Each apple is asked for plain "apple" while matches are counted: apple2 is number 1, apple1
    // is number 2 and ends the search.
    present("apple 2", r);
    check("id() is asked the name without the number, in inventory order", LOG->take(),
          ({ "id apple2 apple", "id apple1 apple" }));
    // "2x" is no number, so nothing is split off and the whole text is asked of each apple.
    present("apple 2x", r);
    check("a number must follow a space", LOG->take(), ({ "id apple2 apple 2x", "id apple1 apple 2x" }));
}

void inventories() {
    object r = place("Store"), box = prop("box", ({ })), coin = prop("coin", ({ })), gem = prop("gem", ({ }));
    object d = being("D");

    // Newest first, this gives the yardstick for the checks below: the room holds D and then the
    // box, and the box holds the gem and then the coin.
    box->move(r);
    coin->move(box);
    gem->move(box);
    d->move(r);
    check("all_inventory, newest first", all_inventory(r), ({ d, box }));
    check("all_inventory of a container", all_inventory(box), ({ gem, coin }));
    check("all_inventory of an empty object", all_inventory(coin), ({ }));
    // Each object is followed at once by its own contents, so the gem and coin come right after
    // the box.
    check("deep_inventory, depth first", deep_inventory(r), ({ d, box, gem, coin }));
    check("first and next inventory", ({ first_inventory(r), next_inventory(d), next_inventory(box) }),
          ({ d, box, 0 }));
    check("first_inventory by name", first_inventory(file_name(box)), gem);
    check("first_inventory of an empty object", first_inventory(coin), 0);
    // Without an argument environment() asks about this test object, which lies nowhere and gives
    // 0 like the room.
    check("environment", ({ environment(coin), environment(box), environment(r), environment() }),
          ({ box, r, 0, 0 }));
    gem->move(d);
    check("after a move", ({ all_inventory(box), deep_inventory(r) }), ({ ({ coin }), ({ d, gem, box, coin }) }));
    // Light adds up to the room: the coin brings 2 through the box, then the gem 3 through D,
    // giving 5.
    check("set_light gives the light of the outermost environment",
          ({ coin->light(2), gem->light(3), r->query_label() }), ({ 2, 5, "Store" }));
    // The comma runs the move first and keeps the value of light(0), which reads the total without
    // changing it. The gem is still within the room, so the sum stays 5, then falls by 3 to 2 and
    // by 2 to 0.
    check("light leaves with what carries it", ({ (gem->move(r), coin->light(0)), gem->light(-3), coin->light(-2) }),
          ({ 5, 2, 0 }));
    check("first_inventory of an unknown name", catch (first_inventory("/obj/no_such_object")),
          "*Bad argument 1 to first_inventory()\n");
}

void messages() {
    object r = place("Square"), e = being("E"), f = being("F"), g = being("G"), h = being("H");
    object lone = being("Lone"), t = prop("T", ({ }));
    object *all;
    string tname;
    mixed wrong_kind = ({ }), wrong_target = 5;
    // One character over the printable limit of 10240; long[1..] is used below as the longest text
    // that passes.
    string long = sprintf("%10241s", "");

    t->offer("act_say", "sayit", 0);
    t->offer("act_shout", "shoutit", 0);
    t->offer("act_write", "writeit", 0);
    t->offer("act_message0", "direct", 0);
    e->move(r);
    f->move(r);
    g->move(r);
    t->move(r);
    // H sits inside E, not directly in the room. Most checks below turn on that difference.
    h->move(e);
    // Expected results are written in this order: E, F, G, H.
    all = ({ e, f, g, h });
    heard(all + ({ lone }));
    LOG->take();

    e->speak("hi\n");
    check("say reaches the others and what the speaker carries", heard(all), ({ ({ }), ({ "hi\n" }), ({ "hi\n" }), ({ "hi\n" }) }));
    check("a thing that is not living hears nothing", t->take_told(), ({ }));
    e->speak_except("psst\n", g);
    check("say excluding one object", heard(all), ({ ({ }), ({ "psst\n" }), ({ }), ({ "psst\n" }) }));
    e->speak_except("hush\n", ({ f, h }));
    check("say excluding several", heard(all), ({ ({ }), ({ }), ({ "hush\n" }), ({ }) }));
    h->speak("inside\n");
    check("say inside a living object reaches it", heard(all), ({ ({ "inside\n" }), ({ }), ({ }), ({ }) }));
    // T makes the call but F counts as the speaker and is left out. H hears nothing, whereas it
    // heard E speak, because it is carried by E and not by F.
    f->do_command("sayit boo");
    check("say from a thing in an action speaks for this_player()", heard(all),
          ({ ({ "boo" }), ({ }), ({ "boo" }), ({ }) }));

    tell_object(e, "to e\n");
    tell_object(t, "to t\n");
    check("tell_object", ({ heard(all), t->take_told() }), ({ ({ ({ "to e\n" }), ({ }), ({ }), ({ }) }), ({ "to t\n" }) }));

    tell_room(r, "all\n");
    check("tell_room reaches the living objects in the room", heard(all),
          ({ ({ "all\n" }), ({ "all\n" }), ({ "all\n" }), ({ }) }));
    tell_room(r, "some\n", ({ e, g }));
    check("tell_room with exclusions", heard(all), ({ ({ }), ({ "some\n" }), ({ }), ({ }) }));
    tell_room(file_name(r), "by name\n", ({ f, g }));
    check("tell_room by name", heard(all), ({ ({ "by name\n" }), ({ }), ({ }), ({ }) }));
    // An object is printed without the leading slash that file_name() gives, so it is cut off
    // here.
    tname = file_name(t)[1..];
    foreach (mixed *c in ({ ({ "a number", 42, "42" }), ({ "a float", 1.5, "1.5" }), ({ "an object", t, tname }) })) {
        tell_room(r, c[1], ({ f, g }));
        check("tell_room of " + c[0], heard(({ e })), ({ ({ c[2] }) }));
    }
    // Through a variable: the compiler refuses these kinds when it sees them.
    check("tell_room of an array", first_line(catch (tell_room(r, wrong_kind))), "*Bad argument 2 to tell_room()");
    check("tell_room to an unknown room", catch (tell_room("/obj/no_such_room", "x")), "*Bad argument 1 to tell_room()\n");
    heard(all);

    // Lone was never moved anywhere, so the shout misses it; H is reached although it is inside E.
    f->do_command("shoutit fire");
    check("shout reaches every living object in an environment but this_player()",
          heard(all + ({ lone })), ({ ({ "fire" }), ({ }), ({ "fire" }), ({ "fire" }), ({ }) }));

    f->do_command("writeit");
    check("write prints each kind of value to this_player()", heard(({ f })),
          ({ ({ "3", "text", "<ARRAY>", "OBJ(" + file_name(t) + ")", "<MAPPING>", "<FUNCTION>", "1.5" }) }));
    check("write reaches nobody else", heard(({ e, g, h })), ({ ({ }), ({ }), ({ }) }));

    message("say", "one", e);
    check("message to a living object", ({ e->take_received(), f->take_received() }), ({ ({ ({ "say", "one" }) }), ({ }) }));
    message("say", "room", r);
    check("message to a room reaches the living objects inside",
          map(all, (: $1->take_received() :)),
          ({ ({ ({ "say", "room" }) }), ({ ({ "say", "room" }) }), ({ ({ "say", "room" }) }), ({ }) }));
    // The room contributes E, F and G, of whom the exclusions leave G; H is named directly. The
    // number and the array arrive unchanged, so neither kind nor text has to be a string.
    message(1, ({ "x" }), ({ r, h }), ({ e, f }));
    check("message to several targets, with exclusions", map(all, (: $1->take_received() :)),
          ({ ({ }), ({ }), ({ ({ 1, ({ "x" }) }) }), ({ ({ 1, ({ "x" }) }) }) }));
    message("c", "m", file_name(r), e);
    check("message to a room by name, excluding one", map(all, (: $1->take_received() :)),
          ({ ({ }), ({ ({ "c", "m" }) }), ({ ({ "c", "m" }) }), ({ }) }));
    message("c", "m", t);
    check("message to a thing that is not living goes to what it holds", map(all, (: $1->take_received() :)),
          ({ ({ }), ({ }), ({ }), ({ }) }));
    // A listener destructed by what it is told ends the walk.
    {
        object r2 = place("Booth"), weak = being("Weak"), strong = being("Strong");
        weak->set_fragile();
        // Strong enters first so that Weak, the newer one, is told first and its end stops the
        // walk before Strong.
        strong->move(r2);
        weak->move(r2);
        LOG->take();
        tell_room(r2, "bang\n");
        check("a told object that is destructed ends the walk", ({ LOG->take(), heard(({ strong })) }),
              ({ ({ "told Weak" }), ({ ({ }) }) }));
        weak = being("Weak2");
        weak->set_fragile();
        weak->move(r2);
        // Moving Strong into the room it is already in puts it at the head again, so this time it
        // is told before Weak2.
        strong->move(r2);
        LOG->take();
        tell_room(r2, "bang\n");
        check("objects before it were told", ({ LOG->take(), heard(({ strong })) }),
              ({ ({ "told Weak2" }), ({ ({ "bang\n" }) }) }));
    }
    f->do_command("direct hello\n");
    check("message to 0 goes past receive_message and catch_tell", ({ f->take_received(), heard(({ f })) }),
          ({ ({ }), ({ ({ }) }) }));

    // The printable limit, for each efun that checks it.
    foreach (mixed *c in ({
        ({ "say", (: $(e)->speak($(long)) :) }),
        ({ "tell_room", (: tell_room($(r), $(long)) :) }),
        ({ "shout", (: $(e)->yell($(long)) :) }),
        ({ "message to 0", (: message("c", $(long), 0) :) }),
    }))
        check("the printable limit of " + c[0], ({ catch (evaluate(c[1], 0)), heard(all) }),
              ({ "*Printable strings limited to length of 10240.\n", ({ ({ }), ({ }), ({ }), ({ }) }) }));
    e->speak(long[1..]);
    check("the longest printable text", map(heard(all), (: map($1, (: strlen :)) :)),
          ({ ({ }), ({ 10240 }), ({ 10240 }), ({ 10240 }) }));
    check("message to a number", first_line(catch (message("c", "m", wrong_target))), "*Bad argument 3 to message()");
    check("nobody was told by catch_tell", heard(all), ({ ({ }), ({ }), ({ }), ({ }) }));
}

void destruction() {
    object r = place("Cellar"), box = prop("box", ({ })), crate = prop("crate", ({ }));
    object k = being("K"), m = being("M"), n = prop("N", ({ })), s = prop("S", ({ })), l = prop("L", ({ }));

    // A container in no environment: its contents are told 0 and go.
    l->set_leaves(1);
    l->move(box);
    s->move(box);
    LOG->take();
    destruct(box);
    check("the contents of a container nowhere are told 0, in inventory order", LOG->take(),
          ({ "mod S 0", "mod L 0" }));
    check("and go with it", ({ s, l }), ({ 0, 0 }));

    // A container in a room, with a living object beside it and one inside.
    crate->offer("act", "open", 0);
    crate->move(r);
    k->move(r);
    n->set_leaves(1);
    // N goes in ready to leave and M does not, so one destruct shows both outcomes. The "init N tp
    // K" line proves that N really entered the room, where K is living.
    n->move(crate);
    m->move(crate);
    check("the container offers an action", k->do_command("open") > 0, 1);
    LOG->take();
    destruct(crate);
    check("its contents are told the room", LOG->take(), ({ "mod N Cellar", "init N tp K" }));
    check("one that leaves is in the room", environment(n), r);
    check("one that does not goes", m, 0);
    check("its actions went with it", ({ k->do_command("open"), member_array("open", verbs_of(k)) }), ({ 0, -1 }));
}

void run() {
    // Drops whatever the log already holds, so that the first comparison starts from nothing.
    LOG->take();
    moving();
    actions();
    presence();
    inventories();
    messages();
    destruction();
    // Destructing a container can take its contents along, so a later entry may have become 0 by
    // the time the loop reaches it.
    foreach (object ob in made)
        if (ob)
            destruct(ob);
}
