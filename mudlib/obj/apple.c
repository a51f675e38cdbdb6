// apple.c — a thing that can be used up: eating it destructs it, and the
// garden grows another at its next reset.
inherit "/std/thing";

void create() {
    add_name("apple");
    set_short("a red apple");
    set_long("A shiny red apple.  It looks delicious.\n");
}

void init() {
    add_action("do_eat", "eat");
}

int do_eat(string arg) {
    if (!id(tidy_arg(arg))) {
        notify_fail("Eat what?\n");
        return 0;
    }
    write("You eat the apple.  Crisp and sweet.\n");
    say(this_player()->short() + " eats an apple.\n");
    destruct(this_object());
    return 1;
}
