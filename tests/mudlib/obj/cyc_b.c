/* Closes the loop: its parent /obj/cyc_a already needs this program as its own parent. */
inherit "/obj/cyc_a";
