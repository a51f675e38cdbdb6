/* Inherits /obj/cyc_b, which inherits this program in turn, so neither can be completed before the
   other. */
inherit "/obj/cyc_b";
