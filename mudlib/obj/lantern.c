// lantern.c — a plain thing to carry about.
inherit "/std/thing";

void create() {
    add_name("lantern");
    set_short("a brass lantern");
    set_long("A brass lantern, dented but still bright.\n");
    set_light(1);
}
