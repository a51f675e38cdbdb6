// callee.c — the far end of the call tests (t/calls.c): functions of each
// visibility, argument handling, and reports of the caller chain.
int pub() { return 1; }
static int stat() { return 2; }
private int priv() { return 3; }
protected int prot() { return 4; }

// Calls made by the object on itself.
int own_stat() { return this_object()->stat(); }
int own_priv() { return this_object()->priv(); }
int local_priv() { return priv(); }

mixed two(mixed a, mixed b) { return ({ a, b, undefinedp(b) }); }
mixed rest(mixed a, mixed *b...) { return ({ a, b }); }

mixed prevs() { return previous_object(-1); }
mixed prev(int n) { return previous_object(n); }
string org() { return origin(); }
string local_org() { return org(); }
