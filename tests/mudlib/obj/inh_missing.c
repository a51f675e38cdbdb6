/* Holds nothing but an inherit, so loading it depends entirely on /obj/no_such_file. */
inherit "/obj/no_such_file";
