// fountain.c — too heavy to carry, but you can drink from it.
inherit "/std/thing";

void create() {
    add_name("fountain");
    set_short("a stone fountain");
    set_long("Water spills from the mouth of a stone fish into a mossy basin.\n");
    set_gettable(0);
}

void init() {
    add_action("do_drink", "drink");
}

int do_drink(string arg) {
    arg = tidy_arg(arg);
    // A bare "drink" leaves arg at 0 and is accepted. "drink  from   fountain" is tidied to "from
    // fountain" and passes too, but "drink fountain" matches neither phrase and fails.
    if (arg && arg != "water" && arg != "from fountain") {
        notify_fail("Drink what?\n");
        return 0;
    }
    write("The water is cold and tastes of stone.\n");
    say(this_player()->short() + " drinks from the fountain.\n");
    return 1;
}
