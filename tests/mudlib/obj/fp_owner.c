// fp_owner.c — makes and calls function values for t/funptr.c.
string whoami() { return "fp_owner"; }
function make() { return (: 42 :); }
function make_local() { return (: whoami :); }
mixed call_it(function f) { return evaluate(f); }
int twice(int x) { return x * 2; }
