// combo_root.c — the bottom of the inheritance diamond of t/compile_combos.c.
// Both sides inherit it, so the diamond holds two copies of its variables.
int rx = 3;
int rsq = rx * rx;
string *created = ({ "init" });
function rfp = (: rx * 10 + $1 :);

void create() { created += ({ "root" }); }
string who() { return "root"; }
string call_who() { return who(); }
function who_ptr() { return (: who :); }
function rx_ptr() { return (: rx :); }
function adder() { return function(int n) { return rx + n; }; }
int eval_rfp(int n) { return evaluate(rfp, n); }
static int s_fn() { return 11; }
private int p_fn() { return 12; }
int use_p() { return p_fn(); }
int use_s() { return s_fn(); }
nomask int fixed() { return 13; }
varargs int va(int a, int b) { return a * 10 + b; }
void set_rx(int v) { rx = v; }
int query_rx() { return rx; }
int query_rsq() { return rsq; }
string *query_created() { return created; }
