/* Forms the second branch to /obj/inh_c, adding a constant of its own beside the inherited
   from_c(). */
inherit "/obj/inh_c";

int from_d() {
    return 4;
}
