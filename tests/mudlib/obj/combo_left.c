// combo_left.c — the left side of the diamond: overrides who and create and
// declares the classes that t/compile_combos.c passes between objects.
inherit "/obj/combo_root";

class pair {
    int a;
    string b;
}

class wrap {
    class pair inner;
    int n;
}

int lx = rx * 2;

void create() { ::create(); created += ({ "left" }); }
string who() { return "left/" + ::who(); }
string side() { return "left"; }
class pair make_pair(int a, string b) { return new(class pair, b: b, a: a); }
string pair_text(class pair p) { return p->b + p->a; }
int query_lx() { return lx; }
