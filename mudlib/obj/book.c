// book.c — a thing with something to read.
inherit "/std/thing";

void create() {
    add_name("book");
    set_short("a leather-bound book");
    set_long("The cover reads \"A Short History of Velmor\".  You could read it.\n");
}

void init() {
    add_action("do_read", "read");
}

int do_read(string arg) {
    // For a name that isn't the book's, the 0 lets another thing's "read" action try before the
    // failure message is shown.
    if (!id(tidy_arg(arg))) {
        notify_fail("Read what?\n");
        return 0;
    }
    // There is no say() here, so the rest of the room notices nothing.
    write("\"Velmor was built where the road ran out.  Its people learned early\n"
          " that the world is made of words: say the right ones and a door opens,\n"
          " a lantern lights, a cat comes to you.\"\n");
    return 1;
}
