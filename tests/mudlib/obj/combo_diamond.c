// combo_diamond.c — inherits both sides of the diamond for
// t/compile_combos.c; each side keeps its own copy of the root's variables,
// and the names of the root's variables refer to the right side's copy.
inherit "/obj/combo_left";
inherit "/obj/combo_right";

int dz = lx + ry + rx;

void create() {
    combo_left::create();
    combo_right::create();
    created += ({ "diamond" });
}

string who() { return "diamond<" + combo_left::who() + ">"; }
int *rxs() { return ({ combo_left::query_rx(), combo_right::query_rx(), rx, query_rx() }); }
void set_left_rx(int v) { combo_left::set_rx(v); }
function left_adder() { return combo_left::adder(); }
function left_rx_ptr() { return combo_left::rx_ptr(); }
int left_rfp(int n) { return combo_left::eval_rfp(n); }
string *left_created() { return combo_left::query_created(); }
int local_static() { return s_fn() + combo_right::s_fn(); }
int query_dz() { return dz; }
function left_who_ptr() { return (: combo_left::who() + $1 :); }
function anon_super() { return function(string s) { return s + ::side(); }; }
int wrapped() {
    class wrap w = new(class wrap, inner: make_pair(5, "w"), n: 1);
    w->inner->a += w->n;
    return w->inner->a;
}
