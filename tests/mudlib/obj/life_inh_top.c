// life_inh_top.c — inherits a program whose blueprint never stays loaded.
inherit "/obj/life_inh_base";
