/* Adds one constant function and passes on from_c(), which /obj/inh_a calls through it. */
inherit "/obj/inh_c";

int from_b() {
    return 2;
}
