// combo_right.c — the right side of the diamond.
inherit "/obj/combo_root";

int ry = rx + 2;

void create() { ::create(); created += ({ "right" }); }
string side() { return "right"; }
string right_who() { return who(); }
int query_ry() { return ry; }
