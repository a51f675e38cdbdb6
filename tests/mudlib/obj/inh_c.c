/* Supplies the constant 3 at the bottom of the diamond, reached through both /obj/inh_b and
   /obj/inh_d. */
int from_c() {
    return 3;
}
