// cat.c — the garden cat, the one thing in the world with a heart beat.
//
// set_heart_beat(1) asks the driver to call heart_beat() every cycle (about
// every 2 seconds).  Now and then the cat does something, and everyone in
// the room sees it.
inherit "/std/thing";

string *moods = ({
    "The cat stretches lazily in the sun.\n",
    "The cat watches a bee with great interest.\n",
    "The cat washes one paw.\n",
    "The cat purrs to itself.\n",
});

void create() {
    add_name("cat");
    set_short("a grey cat");
    set_long("A sleek grey cat with one torn ear.  It seems to own the garden.\n");
    set_gettable(0);
    set_heart_beat(1);
}

void heart_beat() {
    if (environment() && random(15) == 0)
        tell_room(environment(), moods[random(sizeof(moods))]);
}

void init() {
    add_action("do_pet", "pet");
}

int do_pet(string arg) {
    if (!id(tidy_arg(arg))) {
        notify_fail("Pet what?\n");
        return 0;
    }
    write("The cat arches its back against your hand and purrs.\n");
    say(this_player()->short() + " pets the cat, which purrs loudly.\n");
    return 1;
}
