/* Names itself as its own parent, a cycle of length one. */
inherit "/obj/inh_self";
