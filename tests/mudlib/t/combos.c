// combos.c — values, calls and objects in combination: sharing and
// ownership of values passed through call_other, function values,
// call-outs and catch; compound assignments on nested containers;
// objects destructed while held, iterated or running; captured values;
// callbacks and aggregates interrupted by errors; recursion through
// catch; mappings changed while they are iterated.
#include <check.h>

#define PEER "/obj/combo_peer"

// Both members are mixed, so that one instance can hold numbers, strings, arrays and even itself.
class pair {
    mixed a;
    mixed b;
}

// Globals for the cases that work on object variables instead of locals.
mixed *ga;
mapping gm;
string gs;
// Function values by name. destructs() and capturing() fill it, and self_drop() and drop_all()
// change it while one of its own functions is running.
mapping ops;
// The value at which poisoned() raises an error. While it is 0 the strings in the tests pass
// through.
string poison;
// Holds a functional that calls itself through this variable; drop_gf() clears it during the
// deepest call.
function gf;
int *order_seen;

// Call-out state: what was scheduled and what the call-out saw.
mixed *co_arr;
mapping co_map;
string co_str;
object co_victim;
// Filled by the call-outs later() and later_fp() and checked by after(), which is due a second
// later.
mixed *co_got, *co_fp_got;
object co_victim2;
mixed *co_consts;
class pair gp;
// A functional that outlives the object that made it; after() tries to evaluate it.
function co_orphan;

// Each peer is a clone, so a test can destruct it without touching the others. Used as a callback
// of map(), it takes the element as the id.
object new_peer(int n) {
    object ob = clone_object(PEER);
    ob->set_id(n);
    return ob;
}

mixed *get_ga() { return ga; }
mapping get_gm() { return gm; }
// The store goes into the array the caller passed, so the caller sees it. poke_local() does the
// same to a string and changes just its own copy.
void set_first_local(mixed *x, mixed v) { x[0] = v; }
string poke_local(string x) { x[1] = 'Y'; return x; }
void throw_it(mixed x) { throw(x); }
mixed *all_args(mixed *rest...) { return rest; }
mixed boom(mixed x) { error("boom " + x + "\n"); }
// Destructs the object that called it and still returns a value, so the calling function has to go
// on in an object that no longer exists.
mixed destruct_previous(mixed x) { destruct(previous_object()); return x + ({ "back" }); }
// Empties the variable that holds the array map() is going through, which leaves map() to keep the
// array alive.
mixed *dbl_clear(int x) { ga = 0; return ({ x * 2 }); }
// Deletes an entry other than the one being visited: "b" from "a", and "a" from any other key. The
// 1 keeps the entry in filter() and becomes its value in map().
int del_other(string k, mixed v) {
    map_delete(gm, k == "a" ? "b" : "a");
    return 1;
}
// The first comparison destructs the fourth element in the middle of the sort. That may be a or b
// itself, so both are tested after the destruct; a destructed one counts as -1 and sorts before
// the ids from 0 up.
int cmp_ids(object a, object b, object *all) {
    if (all[3])
        destruct(all[3]);
    return (a ? a->query_id() : -1) - (b ? b->query_id() : -1);
}

// ---- values passed across calls and given back ----

void passing() {
    object p = new_peer(1);
    mixed *a = ({ 1, 2 }), *b, err;
    mapping m = ([ "x" : 1 ]), m2;
    string s = "abc", t = "hello";
    function f;

    p->set_first(a, "one");
    check("array changed by the callee is the caller's", a, ({ "one", 2 }));
    p->put(m, "y", ({ 5 }));
    check("mapping changed by the callee is the caller's", ({ m["x"], m["y"], sizeof(m) }),
          ({ 1, ({ 5 }), 2 }));
    check("string changed by the callee is its own copy", ({ p->poke(s), s }), ({ "Xbc", "abc" }));
    // Adding to an array builds a new one, so a keeps two elements although the callee was given
    // the same array.
    b = p->append(a, 3);
    check("array added to in the callee is a new one", ({ a, b }), ({ ({ "one", 2 }), ({ "one", 2, 3 }) }));
    check("an array given back is the same array", p->echo(a) == a, 1);
    m2 = p->echo(m);
    m2["z"] = 26;
    check("a mapping given back is the same mapping", m["z"], 26);

    // Storing into a[1] changes the array the peer kept. Assigning a new array to a just drops
    // this side's hold on the old one.
    p->keep(a);
    a[1] = 20;
    check("a kept array sees later changes", p->query_kept(), ({ "one", 20 }));
    a = ({ });
    check("a kept array outlives the caller's variable", p->query_kept(), ({ "one", 20 }));
    // Strings behave as values: changing a character of t gives t its own text and leaves the kept
    // one alone.
    p->keep(t);
    t[0] = 'J';
    check("a kept string is not changed with the caller's", ({ p->query_kept(), t }), ({ "hello", "Jello" }));
    // The peer is the sole holder of this nested array, so keep(0) releases it.
    p->keep(({ "gone", ({ 1 }) }));
    p->keep(0);
    check("a kept value released by the next one", p->query_kept(), 0);

    a = ({ 1, 2 });
    evaluate((: set_first_local :), a, "L");
    check("local function pointer changes the caller's array", a, ({ "L", 2 }));
    evaluate((: set_first_local($1, $2 + $2) :), a, "F");
    check("functional changes the caller's array", a, ({ "FF", 2 }));
    evaluate((: map_delete :), m, "x");
    check("efun pointer changes the caller's mapping", member_array("x", keys(m)), -1);
    check("string through a local function pointer", ({ evaluate((: poke_local :), s), s }), ({ "aYc", "abc" }));
    // a[1..1] is ({ 2 }), so the sorted array is 3, 1, 2, 2. The operand is built on the spot and
    // handed to an efun through a pointer.
    b = evaluate((: sort_array :), ({ 3, 1, 2 }) + a[1..1], 1);
    check("efun pointer result is new", b, ({ 1, 2, 2, 3 }));
    f = p->make_keeper();
    check("pointer to another object's function keeps the same array", evaluate(f, a) == a, 1);
    a[0] = "via pointer";
    check("array kept through a pointer sees later changes", p->query_kept()[0], "via pointer");
    check("the other object's function through call_back",
          p->call_back((: $1 + ({ sizeof($1) }) :), a), ({ "via pointer", 2, 2 }));

    // throw passes the array itself and not a copy, so the change made through err below shows up
    // in a.
    err = catch (throw(a));
    check("a thrown array is the same array", err == a, 1);
    err[1] = "through catch";
    check("changing the caught array changes the thrown one", a[1], "through catch");
    err = catch (throw_it(m));
    check("a mapping thrown from a called function", err == m, 1);
    err = catch (p->fail(({ 1 })[0]));
    check("an error in another object", err, "*peer fails on 1\n");
    // The first evaluate shows that no error is raised, the second gives the value: "x" + 1 is
    // "x1".
    err = catch (evaluate(p->make_adder(1), "x"));
    check("a functional of another object", err, 0);
    check("a functional of another object gives its value", evaluate(p->make_adder(1), "x"), "x1");
    destruct(p);

    // Spread arguments through each kind of call.
    a = ({ 1, ({ 2 }), "s" });
    f = (: all_args :);
    check("spread arguments through call_other", this_object()->all_args(0, a...), ({ 0, 1, ({ 2 }), "s" }));
    check("spread arguments through evaluate", evaluate(f, a..., 9), ({ 1, ({ 2 }), "s", 9 }));
    check("spread arguments through (*f)()", (*f)(a...), ({ 1, ({ 2 }), "s" }));
    check("spread arguments of sprintf", sprintf("%d %O %s", a...), "1 ({ /* sizeof() == 1 */\n  2\n}) s");
    check("spread of a spread call's result", all_args(all_args(a...)..., a...),
          ({ 1, ({ 2 }), "s", 1, ({ 2 }), "s" }));
    check("spread of the empty array", all_args(({ })...), ({ }));
    // An error is raised and caught between two spreads. The values already spread and the count
    // of arguments must survive the unwinding.
    check("spread arguments around a caught error", all_args(a..., catch (error("e")), a...),
          ({ 1, ({ 2 }), "s", "*e\n", 1, ({ 2 }), "s" }));
    // The element comes first and the spread values follow it as extra arguments: 1, then 1, ({ 2
    // }) and "s".
    check("spread extra arguments of map", map(({ 1 }), (: all_args :), a...), ({ ({ 1, 1, ({ 2 }), "s" }) }));
    check("map with extra arguments and an error caught in its callback",
          map(({ 1, 2 }), (: ({ $2, catch (boom($1)) }) :), "extra"),
          ({ ({ "extra", "*boom 1\n" }), ({ "extra", "*boom 2\n" }) }));
}

// ---- call-out arguments ----

void later(mixed *arr, mapping map, string str, object ob, function f) {
    // The first comparison gives 0 because co_arr was cleared after scheduling; the array arrives
    // through the argument alone. evaluate(f, 1) reads the captured array now, so it sees
    // "changed" and gives "1changed".
    co_got = ({ arr == co_arr, arr, map["added"], str, ob, evaluate(f, 1) });
}

void later_fp(object ob, mixed *a) { co_fp_got = ({ ob, a }); }

void call_outs() {
    object fp_ob = load_object("/obj/combo_fp"), text_ob = load_object("/obj/combo_text");

    // Takes constants out of the program before its one object is destructed. after() then reads
    // them with the object gone.
    co_consts = ({ text_ob->text(), text_ob->parts(), text_ob->names() });
    destruct(text_ob);

    co_orphan = fp_ob->make(({ "orphan" }));
    destruct(fp_ob);
    co_victim2 = new_peer(15);
    // The object is bound into the pointer while it still lives, and destructed before the
    // call-out is due, so later_fp() gets 0 for it.
    call_out((: later_fp, co_victim2, ({ "bound" }) :), 1);
    destruct(co_victim2);
    co_arr = ({ "first", ({ 1 }) });
    co_map = ([ "k" : 1 ]);
    co_str = "call";
    co_victim = new_peer(2);
    call_out("later", 1, co_arr, co_map, co_str, co_victim, (: $1 + $(co_arr)[0] :));
    // These changes come after scheduling. The array and the mapping are shared with the pending
    // call-out, which sees them; the string is not, so it gets "call" while co_str becomes "ball".
    co_arr[0] = "changed";
    co_map["added"] = ({ "late" });
    co_str[0] = 'b';
    destruct(co_victim);
    // With the variables cleared, the pending call-out has to keep the array and the mapping alive
    // by itself.
    co_arr = 0;
    co_map = 0;
    // Due a second after later() and later_fp(), so their results are there when after() checks
    // them.
    call_out("after", 2);
}

void after() {
    check("call-out arguments: arrays and mappings shared, strings copied, destructed object 0",
          co_got, ({ 0, ({ "changed", ({ 1 }) }), ({ "late" }), "call", 0, "1changed" }));
    check("the call-out's string is not the changed one", co_str, "ball");
    check("a call-out pointer's bound object destructed before it ran reads 0",
          co_fp_got, ({ 0, ({ "bound" }) }));
    check("a functional kept after its blueprint was destructed and freed",
          catch (evaluate(co_orphan, 1)), "*Owner (/obj/combo_fp) of function pointer is destructed.\n");
    co_orphan = 0;
    check("constants of a program whose object is gone",
          ({ co_consts[0], co_consts[1][0], co_consts[1][1]["key"], co_consts[1][1][7], co_consts[2] }),
          ({ "text of combo_text", "part", "value", ({ "seven" }), ({ "a", "b", "c" }) }));
    check("a key of a program whose object is gone, found by a new string", co_consts[1][1]["ke" + "y"], "value");
    // Writes into text that came from a program constant. The variable must get its own copy,
    // since other users of the constant may not see the change.
    co_consts[0][0] = 'T';
    check("a string of a freed program made private", co_consts[0], "Text of combo_text");
    co_consts = 0;
    check("the program can be loaded again", evaluate(load_object("/obj/combo_fp")->make(({ 1 })), 2), ({ 1, 2 }));
    finished();
}

// ---- compound assignments on nested containers ----

void compound() {
    mixed *a = ({ ({ 1, 2 }), ({ 3, 4 }) }), *row, *inner, *two, *r, *ra, *na, *sa, *sb;
    mapping m = ([ "k" : ({ 1, 2, 3 }), "s" : "abc" ]), mm, mr;
    string s = "hello", before, t = "abc";
    int v1, v2;

    // Step by step: a[1][0] is 3 + 10 = 13, and the later ++ gives 13 to v1 and leaves 14. a[0][1]
    // is 2 * 5 / 2 = 5, then 6, which v2 gets. a[0][0] goes from 1 to 3, and a[1][1] from 4 to 3
    // to 0.
    a[1][0] += 10;
    a[0][1] *= 5;
    a[0][0]++;
    ++a[0][0];
    a[1][1]--;
    a[1][1] -= 3;
    a[0][1] /= 2;
    v1 = a[1][0]++;
    v2 = ++a[0][1];
    check("compound assignments on elements of a nested array", ({ a, v1, v2 }),
          ({ ({ ({ 3, 6 }), ({ 14, 0 }) }), 13, 6 }));
    row = a[0];
    a[0][0] += 100;
    check("a row taken out sees the change", row[0], 103);
    // += on an array element stores a new array in a[0], so row stays the old one with two
    // elements. The += on a number above changed the shared row in place.
    a[0] += ({ 7 });
    check("adding to a row makes a new row", ({ a[0], row }), ({ ({ 103, 6, 7 }), ({ 103, 6 }) }));

    inner = ({ 1 });
    two = ({ inner, inner });
    // Both elements are the array inner, so the change from 1 to 2 shows in all three places. The
    // two += below then give each element an array of its own and leave inner at ({ 2 }).
    two[0][0] += 1;
    check("a row held twice changes in both places", ({ two[1][0], inner[0] }), ({ 2, 2 }));
    two[0] += ({ 5 });
    two[1] += two[1];
    check("adding a row to itself", ({ two, inner }), ({ ({ ({ 2, 5 }), ({ 2, 2 }) }), ({ 2 }) }));

    ga = ({ ({ 1 }), ([ "n" : 1 ]) });
    ga[0][0] += 2;
    ga[1]["n"]++;
    // A missing key counts as 0, so += creates the entry with the value 5.
    ga[1]["new"] += 5;
    check("compound assignments through a global", ({ ga[0], ga[1]["n"], ga[1]["new"] }), ({ ({ 3 }), 2, 5 }));
    (r = get_ga())[0][0] *= 10;
    check("an element of a function's result, assigned through a local", ga[0][0], 30);
    gm = ([ ]);
    (mr = get_gm())["hits"]++;
    (mr = get_gm())["hits"] += 2;
    r = get_ga();
    r[1]["n"] <<= 4;
    check("a mapping reached through a function's result", ({ gm["hits"], ga[1]["n"] }), ({ 3, 32 }));

    // Keeps the text before its characters are changed through the mapping; it must still read
    // "abc" when m["s"] is "ZXc".
    before = m["s"];
    m["k"][2]++;
    m["k"][0] += 5;
    m["k"][1] <<= 3;
    m["s"][1] = 'X';
    m["s"][0] = 'Z';
    m["cnt"]++;
    m[5] += 2;
    check("compound assignments through mapping values",
          ({ m["k"], m["s"], before, m["cnt"], m[5] }), ({ ({ 6, 16, 4 }), "ZXc", "abc", 1, 2 }));
    mm = ([ 1 : ([ "a" : ({ 0 }) ]) ]);
    mm[1]["a"][0] += 7;
    // Both keys now hold one array, so the -- through "b" takes the 7 under "a" down to 6.
    mm[1]["b"] = mm[1]["a"];
    mm[1]["b"][0]--;
    check("a mapping in a mapping", ({ mm[1]["a"], mm[1]["b"] == mm[1]["a"] }), ({ ({ 6 }), 1 }));

    s[0] = 'J';
    s[4] += 1;
    check("characters of a string", s, "Jellp");
    // A range is replaced whatever the lengths are: two characters by two, then by none, which
    // leaves "Jlp", then one by three, which gives "ABClp".
    s[1..2] = "EE";
    check("a range of a string, same length", s, "JEElp");
    s[1..2] = "";
    check("a range of a string made empty", s, "Jlp");
    s[0..0] = "ABC";
    check("a range of a string made longer", s, "ABClp");
    gs = "global";
    gs[0] = 'G';
    gs[<1] = 'L';
    check("characters of a global string", gs, "GlobaL");
    sa = ({ "abc", "abc" });
    sa[0][0] = 'x';
    check("a character of one of two equal strings in an array", sa, ({ "xbc", "abc" }));
    // The array and t start from the same text. Writing through sb[0] turns it into "abQ" and then
    // "bbQ", and t keeps "abc".
    sb = ({ t });
    sb[0][2] = 'Q';
    sb[0][0]++;
    check("a string in an array is not the variable's", ({ t, sb[0] }), ({ "abc", "bbQ" }));

    ra = ({ 0, 1, 2, 3, 4 });
    ra[1..2] = ({ 7, 8, 9 });
    check("an array range replaced by a longer one", ra, ({ 0, 7, 8, 9, 3, 4 }));
    ra[<2..<1] = ({ });
    check("an array range at the end removed", ra, ({ 0, 7, 8, 9 }));
    // The value is the array being changed, so its old contents must be used throughout: 0, then
    // 0, 7, 8, 9 in place of the 7, then 8, 9.
    ra[1..1] = ra;
    check("an array range replaced by the array itself", ra, ({ 0, 0, 7, 8, 9, 8, 9 }));
    ra = ({ "s1", ({ 1 }), ([ "m" : 1 ]) });
    // The new element is taken from the range being removed, so it has to be held while the old
    // elements are released.
    ra[0..1] = ({ ra[1] });
    check("an array range replaced by one of its own elements", ra, ({ ({ 1 }), ([ "m" : 1 ]) }));
    na = ({ ({ 1, 2, 3 }), "xyz" });
    na[0][0..1] = ({ "a" });
    na[1][1..1] = "YY";
    check("ranges of elements of an array", na, ({ ({ "a", 3 }), "xYYz" }));
    ga = ({ ({ 1, 2, 3 }) });
    ga[0][1..] = ({ "g" });
    check("a range of an element of a global", ga, ({ ({ 1, "g" }) }));

    // A variable used twice in the value assigned to it.
    ra = ({ 1, 2, 3, 4 });
    // The right side is complete before the variable changes: ({ 2, 3 }) followed by the old four
    // elements.
    ra = ra[1..2] + ra;
    check("a = a[1..2] + a", ra, ({ 2, 3, 1, 2, 3, 4 }));
    s = "ab" + "cd";
    s = s[1..] + s;
    check("s = s[1..] + s", s, "bcdabcd");
    ra = ({ 1, 2 });
    ra = ({ ra, ra });
    check("a = ({ a, a })", ra, ({ ({ 1, 2 }), ({ 1, 2 }) }));
    ra = ({ 1, 2, 3 });
    ra = ra - ({ ra[0] });
    check("a = a - ({ a[0] })", ra, ({ 2, 3 }));
    ra = ({ ({ ({ "deep" }) }) });
    // The value is reachable just through the element it replaces. It must be secured before the
    // old element is freed, and this is repeated one level at a time until "deep" is left, then
    // cut to "eep".
    ra[0] = ra[0][0];
    check("an element replaced by its own element", ra, ({ ({ "deep" }) }));
    ra[0] = ra[0][0];
    check("... and again", ra, ({ "deep" }));
    ra = ra[0][1..];
    check("a variable replaced by a range of its own element", ra, "eep");
    mm = ([ "k" : ([ "inner" : ({ 1 }) ]) ]);
    mm["k"] = mm["k"]["inner"];
    check("a mapping value replaced by its own value", mm, ([ "k" : ({ 1 }) ]));
    // dbl_clear() sets ga to 0 at the first element, yet the remaining ones still have to be read
    // from the array: 3, 1, 2 give 6, 2, 4.
    ga = ({ 3, 1, 2 });
    check("map over a global array that the callback clears", map(ga, (: dbl_clear :)),
          ({ ({ 6 }), ({ 2 }), ({ 4 }) }));
    check("... the global is cleared", ga, 0);
}

// ---- class values shared across calls, containers and captures ----

class pair mk(mixed a, mixed b) {
    class pair p = new(class pair);
    p->a = a;
    p->b = b;
    return p;
}

// Changes the instance it is given and the array inside it, so the caller sees 1 become 11 and 5
// become 6.
void bump(class pair p) {
    p->a += 10;
    p->b[0]++;
}

void classes() {
    class pair p = mk(1, ({ 5 }));
    class pair *arr;
    mapping m;
    function f;
    mixed err;

    bump(p);
    check("a class changed by the callee is the caller's", ({ p->a, p->b }), ({ 11, ({ 6 }) }));
    arr = ({ p, mk("s", ({ 0 })) });
    // arr[0] is the instance p, so doubling its 11 shows as 22 in p->a. arr[1] is a separate one,
    // with a string and an array as members.
    arr[0]->a *= 2;
    arr[1]->a += "t";
    arr[1]->b[0] += 3;
    check("compound assignments on members of classes in an array", ({ p->a, arr[1]->a, arr[1]->b }),
          ({ 22, "st", ({ 3 }) }));
    m = ([ "k" : p ]);
    ((class pair)m["k"])->b += ({ 7 });
    check("a member of a class in a mapping", p->b, ({ 6, 7 }));
    // The functional captures the instance and not its member, so it reads a when called: 100 + 1
    // is 101.
    f = (: $(p)->a + $1 :);
    p->a = 100;
    check("a captured class sees later changes", evaluate(f, 1), 101);
    gp = p;
    foreach (class pair q in arr)
        q->a = 0;
    check("members set through the foreach variable", ({ gp->a, arr[1]->a }), ({ 0, 0 }));
    err = catch (throw(p));
    check("a class thrown and caught is the same instance", ({ classp(err), ((class pair)err)->b == p->b }), ({ 1, 1 }));
    p->a = ({ "x" });
    p->a[0][0] = 'y';
    check("a character of a string in an array in a class", arr[0]->a, ({ "y" }));
    // Makes the instance hold itself, both directly and through arr, before p, arr, m, f and gp
    // let go of it. err still refers to it until the function ends.
    p->b = ({ p, arr });
    p = 0;
    arr = 0;
    m = 0;
    f = 0;
    gp = 0;
}

// ---- calls inside assignments that replace the container ----

int reset_ga() { ga = ({ 100, 200 }); return 1; }
// Like its neighbours, replaces the global while an assignment to it is in progress, and returns 1
// as the operand or index.
int reset_gm() { gm = ([ "k" : 10 ]); return 1; }
int reset_gs() { gs = "xyz"; return 1; }
mixed drop_gf() { gf = 0; return 0; }
// Raises an error as soon as 2 is the second operand, which breaks off the inner sort in
// outer_cmp().
int inner_cmp(int a, int b) { if (b == 2) error("inner\n"); return a - b; }
int outer_cmp(int a, int b) {
    mixed err = catch (sort_array(({ 3, 2, 1 }), (: inner_cmp :)));
    // Sorts the pair with a nested sort_array and returns -1 if a is the smaller. The order counts
    // just when the inner sort failed and was caught; otherwise 0 is returned and the outer sort
    // gets no guidance.
    int *both = sort_array(({ b, a }), 1);
    return err ? both[0] == a ? -1 : 1 : 0;
}

void replaced() {
    ga = ({ 1, 2 });
    // The right side runs first, so the addition works on the new array: 100 + 1. The mapping
    // gives 10 + 1 in the same way, and the string turns "x" into "y".
    ga[0] += reset_ga();
    check("g[0] += f() where f replaces g", ga, ({ 101, 200 }));
    gm = ([ "k" : 1 ]);
    gm["k"] += reset_gm();
    check("g[k] += f() where f replaces g", gm, ([ "k" : 11 ]));
    gs = "abc";
    gs[0] += reset_gs();
    check("g[0] += f() on a string where f replaces g", gs, "yyz");
    ga = ({ 1, 2, 3 });
    // The right side is ({ 1 }), and the range it replaces is the whole of the new array, so one
    // element is left.
    ga[0..1] = ({ reset_ga() });
    check("g[0..1] = ({ f() }) where f replaces g", ga, ({ 1 }));
    ga = ({ 1, 2 });
    ga[reset_ga()] = 5;
    check("g[f()] = x where f replaces g", ga, ({ 100, 5 }));
    ga = ({ 1, 2 });
    ga[0] = ga[reset_ga()];
    check("g[0] = g[f()]: the index is computed before the container is read", ga, ({ 200, 200 }));
    ga = ({ ({ 1 }), 2 });
    // After the call ga[0] is the number 100, so the second index has nothing to work on and an
    // error is due, not a write into the old inner array.
    check("g[0][0] += f() where f leaves no array at g[0]", catch (ga[0][0] += reset_ga()),
          "*Cannot index value of type 'int'.\n");
    check("sort_array inside a sort_array callback, with a caught error",
          sort_array(({ 1, 3, 2 }), (: outer_cmp :)), ({ 1, 2, 3 }));
    // Adds 5 + 4 + 3 + 2 + 1 + 0 = 15. At the bottom the global is cleared while the outer calls
    // of the same functional are still unfinished.
    gf = (: $1 <= 0 ? drop_gf() : $1 + evaluate(gf, $1 - 1) :);
    check("a pointer that calls itself through a global and clears it at the bottom",
          ({ evaluate(gf, 5), gf }), ({ 15, 0 }));
}

// ---- objects destructed while held, iterated or running ----

void destructs() {
    object *objs = map(({ 0, 1, 2, 3 }), (: new_peer :)), p, victim, killer;
    mapping om, ok;
    int *ids = ({ });
    mixed *arg, *r, err;
    string pname;
    function add5, loc;
    int n;

    foreach (object o in objs) {
        ids += ({ o ? o->query_id() : -1 });
        // Destructs the next element before the loop reaches it, so that visit gets 0 and records
        // -1.
        if (o && o->query_id() == 1)
            destruct(objs[2]);
    }
    check("an element destructed during foreach reads 0 when reached", ids, ({ 0, 1, -1, 3 }));
    check("the element itself reads 0 afterwards", ({ objs[2], sizeof(objs) }), ({ 0, 4 }));
    ids = ({ });
    foreach (object o in objs) {
        if (o && o->query_id() == 3) {
            // The peer destructs itself in the call. r[0] and the loop variable read 0, while
            // r[2], the size of the argument, still arrives as 2.
            r = o->vanish(({ "v", 1 }));
            ids += ({ o ? 1 : 0, r[0], r[2] });
        }
    }
    check("an element destructing itself in a foreach", ({ ids, objs[3] }), ({ ({ 0, 0, 2 }), 0 }));
    check("member_array finds a destructed element as 0", member_array(0, objs), 2);

    om = ([ "x" : new_peer(4), "y" : new_peer(5) ]);
    ids = ({ });
    // The order of visiting is not assumed: the first visit destructs the value under the other
    // key, whichever that is. So ids[0] may be 4 or 5, and ids[1] must be -1.
    foreach (string k, object o in om) {
        if (sizeof(ids) == 0)
            destruct(om[k == "x" ? "y" : "x"]);
        ids += ({ o ? o->query_id() : -1 });
    }
    check("the second value, destructed by the first visit, reads 0", ids[1], -1);
    check("the first value was not destructed", ids[0] == 4 || ids[0] == 5, 1);
    foreach (string k, object o in om)
        if (o)
            destruct(o);

    ok = ([ new_peer(6) : "six", new_peer(7) : "seven" ]);
    n = 0;
    foreach (object k, string v in ok) {
        if (n++ == 0)
            foreach (object other in keys(ok))
                if (other != k)
                    destruct(other);
        ids += ({ k ? v : "dead" });
    }
    check("a mapping key destructed during foreach reads 0", ids[<1], "dead");
    // Counts the live objects among the keys, so it makes no difference whether a destructed key
    // is listed as 0 or left out.
    n = 0;
    foreach (mixed k in keys(ok))
        n += objectp(k);
    check("keys() after a key object was destructed", n, 1);
    foreach (mixed k in keys(ok))
        if (k) destruct(k);

    p = new_peer(8);
    arg = ({ 1, 2 });
    // The result was partly built after the object had destructed itself, and the argument was
    // changed then as well; r[1][0] is still the caller's own array.
    r = p->vanish(arg);
    check("an object destructing itself gives back what it built afterwards", r,
          ({ 0, ({ ({ "changed after destruct", 2 }), "kept" }), 2 }));
    check("the caller's variable reads 0", p, 0);
    check("the argument was changed after the destruct", r[1][0] == arg, 1);

    victim = new_peer(9);
    killer = new_peer(10);
    r = victim->be_killed(killer, ({ "a" }));
    check("a caller destructed by its callee finishes its function", r,
          ({ ({ "a", "from killer" }), 0, 2 }));
    check("the destructed caller reads 0, the killer lives", ({ victim, objectp(killer) }), ({ 0, 1 }));
    destruct(killer);

    ga = ({ new_peer(11), "x" });
    ga[0]->vanish(({ 0 }));
    check("a global array element destructing itself reads 0", ga[0], 0);
    ga = ({ new_peer(12) });
    check("calling into a peer that destructs itself in a map",
          map(ga, (: $1->vanish(({ $1 }))[2] :)), ({ 1 }));
    check("... and the element reads 0", ga[0], 0);

    p = new_peer(13);
    // The name is taken while the peer lives, because p reads 0 afterwards and the expected error
    // text contains it.
    pname = file_name(p);
    add5 = p->make_adder(5);
    loc = p->make_local();
    ops = ([ "add" : add5, "loc" : loc, "mine" : (: $1 * 2 :) ]);
    check("pointers of another object in a mapping", ({ evaluate(ops["add"], 1), evaluate(ops["loc"], "x") }),
          ({ 6, "x" }));
    destruct(p);
    err = "*Owner (" + pname + ") of function pointer is destructed.\n";
    check("a stored functional of a destructed owner", catch (evaluate(ops["add"], 1)), err);
    check("a stored local pointer of a destructed owner", catch ((*ops["loc"])("x")), err);
    check("function_owner of a stored pointer", function_owner(ops["loc"]), 0);
    check("our own pointer in the same mapping", evaluate(ops["mine"], 4), 8);
    add5 = loc = 0;
    ops = 0;
    for (int i = 0; i < 3; i++)
        if (objs[i]) destruct(objs[i]);

    p = new_peer(16);
    add5 = p->make_suicide();
    check("a functional that destructs its owner while it runs", ({ evaluate(add5, "x"), p }),
          ({ ({ "x", 0 }), 0 }));
    // Compares just the first eight characters; the rest contains the name of the clone, which is
    // not saved here.
    check("... and cannot be called again", catch (evaluate(add5, 1))[0..7], "*Owner (");
    p = new_peer(17);
    check("a destructed object gets 0 from evaluate, call_other and call_out",
          p->vanish_then_call((: $1 + 1 :), this_object()), ({ 0, 0, 0, 1 }));
    p = new_peer(18);
    check("a callee that destructs its caller during a call back",
          ({ p->call_into(this_object()), p }), ({ ({ ({ "from", 18, "back" }), 0, 0 }), 0 }));
    // The argument is the third object. The first call destructs it, so the third result is 0, and
    // the array element reads 0 as well.
    objs = map(({ 0, 1, 2 }), (: new_peer :));
    check("call_other on an array whose first element destructs the last",
          ({ objs->destroy_other(objs[2]), objs[2] }), ({ ({ 0, 1, 0 }), 0 }));
    objs->destroy_other(0);
    objs = map(({ 0, 1, 2, 3, 4 }), (: new_peer :));
    // The functional captures objs itself, so cmp_ids() can destruct its fourth element. That
    // element ends up first as 0, followed by the ids 0, 1, 2 and 4 in order.
    r = sort_array(objs, (: cmp_ids($1, $2, $(objs)) :));
    check("sort_array whose callback destructs an element",
          ({ sizeof(r), r[0], r[1..] }), ({ 5, 0, objs[0..2] + ({ objs[4] }) }));
    objs->destroy_other(0);
    objs = map(({ 0, 1, 2, 3, 4 }), (: new_peer :));
    // Each callback returns 1, the size of the argument, so all five elements are kept, but each
    // has destructed itself and reads 0. Subtracting ({ 0 }) therefore leaves nothing.
    r = filter(objs, (: $1->vanish(({ 1 }))[2] :));
    check("filter whose callback destructs each element",
          ({ sizeof(r), sizeof(filter(objs, (: $1 ? 1 : 0 :))), sizeof(r - ({ 0 })) }), ({ 5, 0, 0 }));
    objs = map(({ 0, 1, 2, 3 }), (: new_peer :));
    // Puts a doomed object in three places: as a key, inside an array value, and captured in a
    // functional.
    gm = ([ objs[0] : 1, objs[1] : ({ objs[2] }), "f" : (: $(objs[3]) :) ]);
    add5 = gm["f"];
    destruct(objs[0]);
    destruct(objs[2]);
    destruct(objs[3]);
    n = 0;
    // Deletes "f" during the first visit; add5 still holds the function. The size of 2 afterwards
    // shows that the entry whose key was destructed is still counted.
    foreach (mixed k, mixed v in gm)
        if (n++ == 0)
            map_delete(gm, "f");
    check("objects destructed in a mapping's keys, values and a captured value",
          ({ sizeof(gm), gm[objs[1]], evaluate(add5) }), ({ 2, ({ 0 }), 0 }));
    destruct(objs[1]);
    add5 = 0;
}

// ---- function values with captured values, stored and dropped ----

void store(mapping m, mixed k, mixed v) { m[k] = v; }

// Removes the mapping's entry for the function that is running, which must stay valid until it
// returns.
mixed self_drop(mixed x) {
    map_delete(ops, "f");
    return ({ x, "after drop", sizeof(ops) });
}

// Frees the whole mapping from inside one of its functionals. The captured array arrives as an
// argument and is used after that.
mixed drop_all(mixed *captured) {
    ops = 0;
    return captured + ({ "after" });
}

mixed capturing() {
    mixed *arr = ({ 1, 2 });
    mapping cm = ([ ]);
    function f, g, h;
    mixed *r;

    // The capture takes the array and not its contents. Storing 10 in arr[0] is seen, so the sum
    // is 11; giving arr a new array is not, so it stays 11.
    f = (: $(arr)[0] + $1 :);
    arr[0] = 10;
    check("a captured array sees later changes", evaluate(f, 1), 11);
    arr = ({ 100 });
    check("a captured array is not replaced with the variable", evaluate(f, 1), 11);
    g = (: $(cm)[$1] :);
    h = (: store($(cm), $1, $2) :);
    cm["x"] = 5;
    evaluate(h, "y", ({ 7 }));
    check("a captured mapping read and changed", ({ evaluate(g, "x"), cm["y"] }), ({ 5, ({ 7 }) }));
    // The two functionals now hold the mapping alone and still share it: what h stores, g reads.
    cm = 0;
    evaluate(h, "z", 1);
    check("a captured mapping outlives the variable", ({ evaluate(g, "y"), evaluate(g, "z") }), ({ ({ 7 }), 1 }));

    ops = ([
        "add" : (: $1 + $2 :),
        "cat" : (: $1 + "," + $2 :),
        "len" : (: sizeof :),
        "loc" : (: set_first_local :),
        "cap" : (: $(arr) + ({ $1 }) :),
    ]);
    r = ({ });
    // Each row has the key, two arguments and the expected value. "len" and "cap" take one
    // argument, so their 0 is a filler that the condition below leaves out of the call.
    foreach (mixed *c in ({
                 ({ "add", ({ 1 }), ({ 2 }), ({ 1, 2 }) }),
                 ({ "cat", "a", "b", "a,b" }),
                 ({ "len", ({ 1, 2, 3 }), 0, 3 }),
                 ({ "cap", "c", 0, ({ 100, "c" }) }),
             }))
        r += ({ c[1] == "c" || c[0] == "len" ? evaluate(ops[c[0]], c[1]) : evaluate(ops[c[0]], c[1], c[2]) });
    check("pointers of each kind called through a mapping", r,
          ({ ({ 1, 2 }), "a,b", 3, ({ 100, "c" }) }));
    r = ({ 0, 0 });
    // Calls a stored pointer to store another one: r[0] becomes the sizeof pointer, which then
    // gives 1 for ({ 9 }).
    evaluate(ops["loc"], r, ops["len"]);
    check("a pointer stored through a pointer", evaluate(r[0], ({ 9 })), 1);
    ops["add"] = ops["cat"];
    ops["cat"] = 0;
    check("a pointer moved within its mapping", evaluate(ops["add"], "x", "y"), "x,y");

    // Five entries are left once "f" removes itself, because "cat" was set to 0 and not deleted,
    // and so still counts.
    ops["f"] = (: self_drop :);
    check("a pointer that removes itself from the mapping while it runs",
          evaluate(ops["f"], 1), ({ 1, "after drop", 5 }));
    ops["g"] = (: drop_all($(({ "captured", ({ 1 }) }))) :);
    check("a functional whose mapping is freed while it runs",
          evaluate(ops["g"]), ({ "captured", ({ 1 }), "after" }));
    check("... and the mapping is gone", ops, 0);
}

// ---- callbacks that raise errors midway ----

mixed poisoned(mixed x) {
    if (x == poison)
        error("poisoned " + x + "\n");
    return x;
}
// Checks both operands, so the sort fails whichever side the poisoned string is on. Otherwise it
// orders by text, which puts "s10" before "s2".
int cmp(string a, string b) { poisoned(a); poisoned(b); return a < b ? -1 : a > b; }

void callbacks() {
    string *strs = ({ });
    mapping sm;
    mixed *cases, got;
    int bad;

    // Builds "s11" down to "s0", so the sort has real work to do, and "s7" lies in the middle,
    // where callbacks have already succeeded for other elements.
    for (int i = 11; i >= 0; i--)
        strs += ({ "s" + i });
    sm = ([ "a" : "s1", "b" : "s7", "c" : ({ "s2" }) ]);
    // Each row has a label, a functional to run and the result expected without an error. $(strs)
    // and $(sm) put the data into the functionals. Keys are sorted before comparison, because a
    // mapping does not give them alphabetically.
    cases = ({
        ({ "sort_array", (: sort_array($(strs), (: cmp :)) :),
           ({ "s0", "s1", "s10", "s11", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9" }) }),
        ({ "filter of an array", (: filter($(strs), (: sizeof(poisoned($1)) == 2 :)) :),
           ({ "s9", "s8", "s7", "s6", "s5", "s4", "s3", "s2", "s1", "s0" }) }),
        ({ "map of an array", (: map($(strs), (: ({ poisoned($1) + "!" }) :))[4..5] :),
           ({ ({ "s7!" }), ({ "s6!" }) }) }),
        ({ "map of a mapping", (: map($(sm), (: ({ poisoned($2) }) :))["b"] :), ({ "s7" }) }),
        ({ "filter of a mapping", (: sort_array(keys(filter($(sm), (: poisoned($2) != "s1" :))), 1) :),
           ({ "b", "c" }) }),
        ({ "unique_array", (: unique_array($(strs), (: sizeof(poisoned($1)) :)) :),
           ({ ({ "s11", "s10" }), ({ "s9", "s8", "s7", "s6", "s5", "s4", "s3", "s2", "s1", "s0" }) }) }),
        ({ "implode", (: implode($(strs)[0..5], (: $1 + poisoned($2) :)) :), "s11s10s9s8s7s6" }),
        ({ "call_other of an array", (: sizeof(map(({ "/t/combos" }), (: $1->poisoned("s7") :))) :), 1 }),
    });
    foreach (mixed *c in cases) {
        // Gives each case its own evaluation allowance, so that the many rounds of one do not use
        // up that of the next.
        reset_eval_cost();
        poison = "s7";
        bad = 0;
        for (int i = 0; i < 250; i++) {
            got = catch (evaluate(c[1]));
            if (got != "*poisoned s7\n")
                bad++;
        }
        // Switches the error off. The same functional must now give its full result, which shows
        // that the 250 broken runs left nothing behind to disturb it.
        poison = 0;
        check(c[0] + ": 250 errors midway, then a good run", ({ bad, evaluate(c[1]) }), ({ 0, c[2] }));
    }
    check("the sorted array was not changed", strs[0..2], ({ "s11", "s10", "s9" }));

    // An error caught inside the callback: the efun goes on and its own
    // arguments are still the ones it replaces with its result.
    cases = ({
        ({ "map", (: map(({ 1, 2 }), (: catch (error("x" + $1)) :)) :), ({ "*x1\n", "*x2\n" }) }),
        ({ "filter", (: filter(({ 1, 2, 3 }), (: catch (boom($1)) != "*boom 2\n" :)) :), ({ 1, 3 }) }),
        ({ "sort_array", (: sort_array(({ 2, 3, 1 }), (: catch (boom($1)) ? $1 - $2 : 0 :)) :), ({ 1, 2, 3 }) }),
        ({ "implode", (: implode(({ "a", "b", "c" }), (: $1 + sizeof(catch (boom($2))) :)) :), "a88" }),
        ({ "unique_array", (: unique_array(({ 1, 2, 3 }), (: sizeof(catch (boom($1 % 2))) :)) :),
           ({ ({ 1, 2, 3 }) }) }),
        ({ "map of a mapping", (: map(([ 1 : 2 ]), (: catch (boom($2)) :)) :), ([ 1 : "*boom 2\n" ]) }),
        ({ "filter of a mapping", (: filter(([ 1 : 2 ]), (: catch (boom($2)) :)) :), ([ 1 : 2 ]) }),
        ({ "call_other", (: call_other(this_object(), "boom_caught", 5) :), "*boom 5\n" }),
    });
    // Results are compared as printed text, since == on arrays and mappings asks whether they are
    // the same one. In the implode row each caught "*boom b\n" has 8 characters, so "a" grows to
    // "a8" and then "a88".
    foreach (mixed *c in cases) {
        reset_eval_cost();
        bad = 0;
        for (int i = 0; i < 100; i++)
            if (sprintf("%O", evaluate(c[1])) != sprintf("%O", c[2]))
                bad++;
        check(c[0] + " with an error caught inside its callback, 100 times", ({ bad, evaluate(c[1]) }), ({ 0, c[2] }));
    }
}

mixed boom_caught(mixed x) { return ({ catch (boom(x)) })[0]; }

// ---- errors while values are being built ----

void building() {
    object p = new_peer(14);
    mixed *cases, x, got;
    int bad, n;

    // Each functional makes some values from $1 and then fails in boom($1), at a different kind of
    // construction. The loop number is passed as $1, so the values differ from round to round and
    // the message shows which round failed.
    cases = ({
        ({ "array aggregate", (: ({ "a" + $1, ({ $1 }), boom($1), 3 }) :) }),
        ({ "mapping aggregate value", (: ([ "k" + $1 : ({ $1 }), "z" : boom($1) ]) :) }),
        ({ "mapping aggregate key", (: ([ ({ $1 }) : 1, boom($1) : 2 ]) :) }),
        ({ "nested aggregates", (: ({ ({ "x" + $1, ([ $1 : ({ boom($1) }) ]) }) }) :) }),
        ({ "sprintf arguments", (: sprintf("%s %O %d", "x" + $1, ({ $1 }), boom($1)) :) }),
        ({ "call_other arguments", (: $(p)->echo(({ $1 }), "s" + $1, boom($1)) :) }),
        ({ "efun arguments", (: explode("a" + $1, boom($1)) :) }),
        ({ "string sum", (: "a" + $1 + boom($1) + "b" :) }),
        ({ "array sum", (: ({ $1 }) + ({ "b" }) + boom($1) :) }),
        ({ "function value arguments", (: evaluate((: $1 + $2 :), ({ $1 }), boom($1)) :) }),
    });
    foreach (mixed *c in cases) {
        reset_eval_cost();
        bad = 0;
        // Anything left over by one interrupted construction would build up over 2000 rounds.
        for (int i = 0; i < 2000; i++) {
            got = catch (evaluate(c[1], i));
            if (got != "*boom " + i + "\n")
                bad++;
        }
        check(c[0] + ": 2000 errors while building", bad, 0);
    }
    reset_eval_cost();
    bad = 0;
    for (int i = 0; i < 2000; i++) {
        got = catch (x = ({ 1, boom(i), 3 }));
        // Puts the new message in front of the earlier ones. The three are alike, so their order
        // does not matter. x must still be 0, as no assignment was completed.
        got = catch (x = ([ i : boom(i) ])) + got;
        got = catch (x = sprintf("%d%s", i, boom(i))) + got;
        if (got != sprintf("*boom %d\n*boom %d\n*boom %d\n", i, i, i) || x != 0)
            bad++;
    }
    check("2000 times three inline aggregates interrupted", bad, 0);
    reset_eval_cost();
    n = 0;
    for (int i = 0; i < 2000; i++) {
        x = ({ i, catch (boom(i)), i + 1 });
        // Counts good rounds, unlike the loops above, which count bad ones. The neighbours i and i
        // + 1 add up to 2 * i + 1 if the catch between them disturbed nothing.
        n += x[0] + x[2] == 2 * i + 1 && x[1] == "*boom " + i + "\n";
    }
    check("2000 catches inside aggregates", n, 2000);
    check("the stack is back", ({ 1, ({ 2, ([ 3 : 4 ]) }) }), ({ 1, ({ 2, ([ 3 : 4 ]) }) }));
    destruct(p);
}

// ---- recursion through catch ----

mixed dive(int n, mixed *acc) {
    mixed err, r;
    // The bottom throws the list gathered on the way down. Each level above catches it and either
    // rethrows it with its negative number added or, if its number is divisible by 3, returns it
    // as a normal result.
    if (n == 0)
        throw(acc + ({ "bottom" }));
    // Odd levels go through call_other and even ones call directly, so both kinds of call are
    // unwound in one recursion.
    if (n % 2)
        err = catch (r = this_object()->dive(n - 1, acc + ({ n })));
    else
        err = catch (r = dive(n - 1, acc + ({ n })));
    if (err) {
        if (n % 3 == 0)
            return err + ({ "caught " + n });
        throw(err + ({ -n }));
    }
    // Reached when the level below returned normally. For 10 the throw passes levels 1 and 2,
    // stops at 3, and the levels 4 to 10 then add their numbers here.
    return r + ({ n });
}

int sum_down(int n, mapping seen) {
    // Records the level before going deeper, so all 21 entries from 20 to 0 exist when the error
    // at the bottom ends the recursion.
    seen[n] = ({ n });
    if (n == 0)
        error("at the bottom\n");
    return n + sum_down(n - 1, seen);
}

void recursion() {
    mixed r, err, first;
    mapping seen = ([ ]);
    int bad;

    err = catch (r = dive(10, ({ })));
    check("recursion through catch, accumulated on the way down and up",
          ({ err, r }), ({ 0, ({ 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, "bottom", -1, -2, "caught 3",
                                 4, 5, 6, 7, 8, 9, 10 }) }));
    // Neither 2 nor 1 is divisible by 3, so no level absorbs the throw and it reaches this catch.
    err = catch (r = dive(2, ({ "top" })));
    check("recursion whose error reaches the top", err, ({ "top", 2, 1, "bottom", -1, -2 }));
    reset_eval_cost();
    first = dive(10, ({ }));
    for (int i = 0; i < 300; i++)
        if (sprintf("%O", dive(10, ({ }))) != sprintf("%O", first))
            bad++;
    check("300 recursions through catch", bad, 0);
    err = catch (sum_down(20, seen));
    check("an error at the bottom of a recursion", ({ err, sizeof(seen), seen[20], seen[0] }),
          ({ "*at the bottom\n", 21, ({ 20 }), ({ 0 }) }));
}

// ---- leaving loops early: return, errors and throws through catch ----

mixed ret_in_catch_in_foreach(mixed *a) {
    // For 1 the inner loop sees 1 and 2; for 2 it sees 2 and 3 and returns ({ 2, 3 }). That return
    // has to leave the inner loop, the catch and the outer loop together.
    foreach (mixed x in a) {
        catch {
            foreach (mixed y in ({ x, x + 1 }))
                if (y == 3)
                    return ({ x, y });
        };
    }
    return 0;
}

mixed ret_in_map_foreach(mapping m) {
    foreach (mixed k, mixed v in m)
        foreach (int c in k)
            if (c == 'q')
                return ({ k, v });
    return 0;
}

mixed err_in_foreach(mapping m) {
    foreach (mixed k, mixed v in m)
        foreach (mixed x in v)
            if (x == 3)
                error("three\n");
    return 0;
}

// For 1, 2, 3, 4 the sum is 11 + 0 + 110 + 1010 = 1131. The continue skips the final += 10, and
// the break in the inner foreach ends just that loop, after a single += 100.
int switch_in_foreach(mixed *a) {
    int n;
    foreach (mixed x in a) {
        switch (x) {
        case 1:
            n += 1;
            break;
        case 2:
            continue;
        case 3:
            foreach (int c in "ss") {
                n += 100;
                break;
            }
            break;
        default:
            n += 1000;
        }
        n += 10;
    }
    return n;
}

// The return in the inner catch must leave both catches and the function. A result of 8 or 9 would
// show at which level it got stuck.
int ret_nested_catch() {
    catch {
        catch {
            return 7;
        };
        return 8;
    };
    return 9;
}

int ret_catch_cmp(int a, int b) {
    catch {
        return a - b;
    };
    return 0;
}

mixed ret_catch_locals(mixed x) {
    // The returned array holds a local of the function and one of its arrays, and is itself a
    // local of the catch body, so it must survive the release of all of them.
    mixed *keep = ({ x });
    string s = "loc";
    catch {
        mixed inner = ({ s, keep });
        return inner;
    };
    return 0;
}

void early_exits() {
    int bad;
    mixed r;
    function anon = function(int x) {
        catch {
            return x + 1;
        };
        return -1;
    };

    check("return from two nested catches", ({ ret_nested_catch(), this_object()->ret_nested_catch() }), ({ 7, 7 }));
    check("return from a catch in an anonymous function", ({ evaluate(anon, 1), map(({ 1, 2 }), anon) }),
          ({ 2, ({ 2, 3 }) }));
    check("return from a catch in a sort_array callback", sort_array(({ 3, 1, 2 }), (: ret_catch_cmp :)),
          ({ 1, 2, 3 }));
    check("return of a catch body's local", evaluate((: ret_catch_locals :), "z"), ({ "loc", ({ "z" }) }));
    reset_eval_cost();
    for (int i = 0; i < 2000; i++) {
        // Each comparison adds 1 when a result is wrong, so bad stays 0 if all the rounds are
        // right.
        bad += ret_nested_catch() != 7;
        bad += this_object()->ret_nested_catch() != 7;
        bad += evaluate(anon, i) != i + 1;
        bad += sizeof(map(({ i }), anon)) != 1;
        bad += ret_catch_locals(i)[1][0] != i;
        bad += sort_array(({ 2, 1 }), (: ret_catch_cmp :))[0] != 1;
    }
    check("2000 times returning through catch in each kind of call", bad, 0);
    bad = 0;

    reset_eval_cost();
    for (int i = 0; i < 3000; i++) {
        r = ret_in_catch_in_foreach(({ 1, 2, 3 }));
        bad += r[0] != 2 || r[1] != 3;
        r = ret_in_map_foreach(([ "abq" : ({ i }), "zz" : 1 ]));
        bad += r[0] != "abq" || r[1][0] != i;
        // Both arrays contain a 3, so the error is raised whichever key is visited first.
        r = catch (err_in_foreach(([ "a" : ({ 1, 2, 3 }), "b" : ({ 3 }) ])));
        bad += r != "*three\n";
        // Thrown from two nested loops at x == 2 on the first character, so the caught value must
        // be ({ 2, 'a' }).
        r = catch {
            foreach (int x in ({ 1, 2, 3 }))
                foreach (int y in "ab")
                    if (x == 2)
                        throw(({ x, y }));
        };
        bad += r[0] != 2 || r[1] != 'a';
        bad += switch_in_foreach(({ 1, 2, 3, 4 })) != 1131;
    }
    check("3000 times leaving nested loops by return, error, throw, break and continue", bad, 0);
}

// ---- mappings changed while iterated; keys and values ----

int consistent(mapping m) {
    // Requires keys() and values() to have the mapping's size and to agree position by position;
    // returns 1 if they do and 0 at the first difference.
    mixed *k = keys(m), *v = values(m);
    if (sizeof(k) != sizeof(v) || sizeof(k) != sizeof(m))
        return 0;
    for (int i = 0; i < sizeof(k); i++)
        if (m[k[i]] != v[i])
            return 0;
    return 1;
}

void iteration() {
    mapping m = ([ ]), copy;
    mixed *order, *seen = ({ }), *want = ({ });
    string str;
    int bad, n;

    for (int i = 0; i < 6; i++)
        m[i] = i * 10;
    // Taken before the loop as the order in which foreach will visit. The body picks its victims
    // by position in it, so no fixed order of keys is assumed.
    order = keys(m);
    foreach (int k, mixed v in m) {
        seen += ({ ({ k, v, undefinedp(v) }) });
        if (k == order[0]) {
            map_delete(m, order[1]);
            m[100] = 1;
            m[order[2]] = -1;
        }
    }
    // Works out what should be seen: the keys are those present at the start, but each value is
    // read on arrival. The deleted second key gives an undefined 0, the changed third gives -1,
    // and the added 100 is not visited.
    foreach (int k in order)
        want += ({ ({ k, k == order[1] ? 0 : k == order[2] ? -1 : k * 10, k == order[1] }) });
    check("foreach while deleting, adding and changing keys", seen, want);
    check("the mapping afterwards", ({ sizeof(m), m[100], member_array(order[1], keys(m)) }), ({ 6, 1, -1 }));

    seen = ({ });
    foreach (int k, mixed v in m) {
        map_delete(m, k);
        seen += ({ k });
    }
    check("deleting each key as it is visited", ({ sizeof(m), sizeof(seen) }), ({ 0, 6 }));

    m = ([ 1 : "a", 2 : "b" ]);
    n = 0;
    foreach (int k, string v in m) {
        // Adds 200 entries on the first visit. The loop still makes just two rounds, while the
        // mapping ends with 202 entries.
        if (n++ == 0)
            for (int i = 1000; i < 1200; i++)
                m[i] = ({ i });
        seen += ({ v });
    }
    check("a mapping grown while it is iterated", ({ n, sizeof(m), m[1100], consistent(m) }),
          ({ 2, 202, ({ 1100 }), 1 }));

    gm = ([ "a" : ({ 1 }), "b" : ({ 2 }), "c" : ({ 3 }) ]);
    // Whatever the order, "a" and "b" are both deleted in the end and "c" is left. The copy must
    // contain "c", but whether a deleted entry is included is left open for filter(); map() has to
    // give all three.
    copy = filter(gm, (: del_other :));
    check("filter whose callback deletes entries of the mapping",
          ({ sizeof(gm), sizeof(copy) >= 2, copy["c"] }), ({ 1, 1, ({ 3 }) }));
    gm = ([ "a" : ({ 1 }), "b" : ({ 2 }), "c" : ({ 3 }) ]);
    copy = map(gm, (: del_other :));
    check("map whose callback deletes entries of the mapping",
          ({ sizeof(gm), sizeof(copy), copy["c"] }), ({ 1, 3, 1 }));
    gm = 0;

    m = ([ ]);
    // The key must be independent of the variable: changing str afterwards leaves "key5" in the
    // mapping, and so does changing a string obtained from keys().
    str = "key" + 5;
    m[str] = 1;
    str[0] = 'K';
    check("a string used as a key, changed afterwards", ({ str, keys(m), m["key5"] }), ({ "Key5", ({ "key5" }), 1 }));
    str = keys(m)[0];
    str[0..1] = "QQ";
    check("a key taken out by keys() and changed", ({ str, keys(m), m["key5"] }), ({ "QQy5", ({ "key5" }), 1 }));
    gs = "ab" + "cd";
    seen = ({ });
    // The loop runs over the text as it was at the start, so it takes four rounds and sees a, b,
    // c, d, although gs changes and grows by one "z" in each.
    foreach (int c in gs) {
        gs[1] = 'X';
        gs += "z";
        seen += ({ c });
    }
    check("foreach over a global string changed in the body", ({ seen, gs }), ({ ({ 'a', 'b', 'c', 'd' }), "aXcdzzzz" }));
    str = "ab" + "cd";
    seen = ({ });
    foreach (int c in str) {
        str[2] = 'Z';
        seen += ({ c });
    }
    check("foreach over a local string changed in the body", ({ seen, str }), ({ ({ 'a', 'b', 'c', 'd' }), "abZd" }));

    m = ([ 1 : 10, 2 : 20, 3 : 30 ]);
    map_delete(m, 2);
    m[4] = 40;
    // The key was deleted above, so ++ creates it anew with the value 1. The orders expected below
    // belong to the mapping's internal layout; a change to its hashing or growth would alter them
    // without breaking the pairing of keys and values.
    m[2]++;
    check("keys and values of small ints after delete, insert and ++",
          ({ keys(m), values(m) }), ({ ({ 2, 4, 3, 1 }), ({ 1, 40, 30, 10 }) }));
    copy = map(m, (: $2 + 1 :));
    check("keys and values of a map() copy", ({ keys(copy), values(copy) }),
          ({ ({ 1, 3, 4, 2 }), ({ 11, 31, 41, 2 }) }));
    copy = filter(m, (: $1 > 1 :));
    check("keys and values of a filter() result", ({ keys(copy), values(copy) }),
          ({ ({ 3, 4, 2 }), ({ 30, 40, 1 }) }));

    reset_eval_cost();
    bad = 0;
    m = ([ ]);
    for (int i = 0; i < 40; i++) {
        // 7 and 40 have no common factor, so the 40 rounds use 40 different keys from -20 to 19.
        // The delete below takes the key inserted in round i / 2: round 6 adds -18 and removes 1,
        // which round 3 had added.
        m[i * 7 % 40 - 20] = i;
        if (i % 3 == 0)
            map_delete(m, (i / 2) * 7 % 40 - 20);
        if (i % 5 == 0)
            m[i]++;
        // Checks the mapping itself, a copy made by addition and a copy made by map() after each
        // change, as each may lay out its entries in its own way.
        bad += !consistent(m) + !consistent(m + ([ ])) + !consistent(map(m, (: $2 * 2 :)));
        foreach (int k, int v in m)
            if (v != m[k])
                bad++;
    }
    check("keys and values correspond through 40 changes", bad, 0);
}

// The tests share globals such as ga, gm and ops, and each fills them before use. call_outs()
// comes last because its results arrive after run() has returned; after() calls finished() once
// they are checked.
void run() {
    passing();
    compound();
    replaced();
    classes();
    destructs();
    capturing();
    callbacks();
    building();
    recursion();
    early_exits();
    iteration();
    call_outs();
    wait_here();
}
