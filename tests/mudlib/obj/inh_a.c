/* Joins two branches that both inherit /obj/inh_c, and sums their functions: 2 + 3 + 4 = 9. */
inherit "/obj/inh_b";
inherit "/obj/inh_d";

int from_a() {
    return from_b() + from_c() + from_d();
}
