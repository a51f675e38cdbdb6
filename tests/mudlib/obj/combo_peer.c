// combo_peer.c — the far end of t/combos.c: keeps, changes and gives back
// what it is passed, calls back, raises errors on request, and destructs
// itself or its caller in the middle of a call.
int id;
mixed kept;

void set_id(int n) { id = n; }
int query_id() { return id; }

mixed echo(mixed x) { return x; }
mixed keep(mixed x) { kept = x; return x; }
mixed query_kept() { return kept; }
void set_first(mixed *a, mixed v) { a[0] = v; }
void put(mapping m, mixed k, mixed v) { m[k] = v; }
string poke(string s) { s[0] = 'X'; return s; }
mixed *append(mixed *a, mixed v) { a += ({ v }); return a; }
mixed call_back(function f, mixed x) { return evaluate(f, x); }
mixed fail(mixed x) { error("peer fails on " + x + "\n"); }
function make_adder(int n) { return (: $1 + $(n) :); }
function make_local() { return (: echo :); }
function make_keeper() { return (: keep :); }

// Destructs itself, then builds its result from its argument and its
// variables (which live on until the object is freed).
mixed *vanish(mixed *a) {
    kept = ({ a, "kept" });
    destruct(this_object());
    a[0] = "changed after destruct";
    return ({ this_object(), kept, sizeof(a) });
}

// Destructs the object that called it, then hands back a value.
mixed *kill_caller(mixed *a) {
    destruct(previous_object());
    return a + ({ "from killer" });
}

// Calls `killer`, which destructs this object in the middle of the call;
// the rest of the function still runs.
mixed *be_killed(object killer, mixed *a) {
    mixed *got = killer->kill_caller(a);
    mixed *result = ({ got, this_object(), sizeof(got) });
    kept = result;
    return result;
}

void destroy(object ob) { destruct(ob); }

// A functional that destructs its owner while it runs.
function make_suicide() { return (: destruct(this_object()), ({ $1, this_object() }) :); }

// After destructing itself, calls through a pointer, calls another object
// and makes a call-out: a destructed object gets 0 from each.
mixed *vanish_then_call(function f, object other) {
    destruct(this_object());
    return ({ evaluate(f, 1), other->echo(2), call_out("echo", 1, 3), undefinedp(evaluate(f, 1)) });
}

// Calls back into `caller`, which destructs this object during that call.
mixed *call_into(object caller) {
    mixed r = caller->destruct_previous(({ "from", id }));
    return ({ r, this_object(), kept });
}

int destroy_other(object ob) {
    if (ob)
        destruct(ob);
    return id;
}
