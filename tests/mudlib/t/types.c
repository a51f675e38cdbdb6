// types.c — typeof and the type predicates, undefinedp, copy with its
// sharing and nesting limit, and the object's variables by name.
#include <check.h>

// The mixed member lets copies() store an array in an instance and see whether copy goes on into
// it.
class pair {
    int a;
    mixed b;
}

// variables() expects the starting values of this and hidden and then overwrites them, so it can
// pass only once in the life of an object.
int counter = 1;
static string hidden = "h";
// Must never be assigned: variables() expects it to read as undefined.
mixed kept;

// n arrays, each inside the next.
mixed *nest(int n) {
    mixed *a = ({ });
    while (--n > 0)
        a = ({ a });
    return a;
}

// Packs two answers into one number, the tens for b and the units for a: 11 when both are left
// out, 10 when only b is, 0 when both are passed.
int missing(int a, int b) { return undefinedp(b) * 10 + undefinedp(a); }

void kinds() {
    class pair p = new(class pair);
    // A clone of its own, because the test destructs it to see what becomes of the function
    // pointer it handed out.
    object owner = clone_object("/obj/fp_owner");
    function gone = owner->make_local();
    // ({ value, typeof, ({ intp, floatp, stringp, pointerp, arrayp, objectp, mapp,
    //                      functionp, bufferp, classp }) })
    mixed *table = ({
        ({ 0, "int", ({ 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 }) }),
        ({ -7, "int", ({ 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 }) }),
        ({ 1.5, "float", ({ 0, 1, 0, 0, 0, 0, 0, 0, 0, 0 }) }),
        ({ "", "string", ({ 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 }) }),
        ({ ({ }), "array", ({ 0, 0, 0, 1, 1, 0, 0, 0, 0, 0 }) }),
        ({ ({ 1, ({ 2 }) }), "array", ({ 0, 0, 0, 1, 1, 0, 0, 0, 0, 0 }) }),
        ({ this_object(), "object", ({ 0, 0, 0, 0, 0, 1, 0, 0, 0, 0 }) }),
        ({ ([ ]), "mapping", ({ 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 }) }),
        ({ allocate_buffer(2), "buffer", ({ 0, 0, 0, 0, 0, 0, 0, 0, 1, 0 }) }),
        ({ p, "class", ({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }) }),
        // functionp gives the pointer's kind
        ({ (: sizeof :), "function", ({ 0, 0, 0, 0, 0, 0, 0, 3, 0, 0 }) }),
        ({ (: explode, "a b" :), "function", ({ 0, 0, 0, 0, 0, 0, 0, 3 + 16, 0, 0 }) }),
        ({ (: sefun_version :), "function", ({ 0, 0, 0, 0, 0, 0, 0, 4, 0, 0 }) }),
        ({ (: missing :), "function", ({ 0, 0, 0, 0, 0, 0, 0, 0x42, 0, 0 }) }),
        ({ (: missing, 1 :), "function", ({ 0, 0, 0, 0, 0, 0, 0, 0x42 + 16, 0, 0 }) }),
    });

    // In the functionp column 16 is added where the pointer carries arguments of its own: 3 for
    // sizeof, but 3 + 16 for explode with "a b".
    foreach (mixed *c in table) {
        mixed v = c[0];
        // The printed value is put on one line and cut to 31 characters, since it only labels the
        // check.
        string name = replace_string(sprintf("%O", v), "\n", " ")[0..30];
        check("typeof " + name, typeof(v), c[1]);
        check("type predicates of " + name,
              ({ intp(v), floatp(v), stringp(v), pointerp(v), arrayp(v), objectp(v), mapp(v),
                 functionp(v), bufferp(v), classp(v) }), c[2]);
    }
    // Either of two values passes, 5 or the same with 0x40 added.
    check("functionp of a functional", member_array(functionp((: $1 :)), ({ 5, 0x45 })) >= 0, 1);
    check("functionp of a local pointer", functionp(gone), 0x42);
    // Has to come after the check of the live pointer and before the next two. Afterwards the
    // pointer reports 32 more, and the variable owner reads as 0, hence the type "int".
    destruct(owner);
    check("functionp of a pointer whose owner is gone", functionp(gone), 0x42 + 32);
    check("typeof of a destructed object", typeof(owner), "int");
}

void undefined() {
    mapping m = ([ "zero": 0 ]);
    int fresh;

    check("undefinedp of a missing mapping key", undefinedp(m["none"]), 1);
    check("undefinedp of a stored 0", undefinedp(m["zero"]), 0);
    check("undefinedp of a literal 0", undefinedp(0), 0);
    // Arithmetic makes a new, ordinary 0, so the undefined mark is lost; the plain assignment
    // tested below keeps it.
    check("undefinedp of a sum", undefinedp(m["none"] + 0), 0);
    check("undefinedp of a fresh local", undefinedp(fresh), 1);
    check("undefinedp of a copied undefined value", undefinedp(fresh = m["none"]), 1);
    check("undefinedp of a non-zero value", undefinedp(1), 0);
    check("undefinedp of a string", undefinedp(""), 0);
    check("nullp is undefinedp", ({ nullp(m["none"]), nullp(0) }), ({ 1, 0 }));
    // Calling by name lets the arguments be left out without the compiler objecting.
    check("undefinedp of missing arguments", call_other(this_object(), "missing"), 11);
    check("undefinedp of one missing argument", call_other(this_object(), "missing", 0), 10);
    check("undefinedp of a passed 0", call_other(this_object(), "missing", 0, 0), 0);
}

void copies() {
    mixed *inner = ({ 1, "s" });
    // The same array is entered twice, to show whether copy keeps such sharing.
    mixed *outer = ({ inner, inner, "text", this_object() });
    mixed *c = copy(outer);
    mixed *key = ({ 7 });
    // An array used as a key is found by identity, so looking up mc[key] works only because the
    // copy keeps the very same key.
    mapping m = ([ key: ({ 2 }), "n": ([ "deep": ({ 3 }) ]) ]), mc = copy(m);
    class pair p = new(class pair), pc;
    function f = (: sizeof :);
    buffer b = allocate_buffer(1);

    check("copy has the same content", c, outer);
    // On arrays == asks whether both sides are the same array, unlike the comparison of content
    // just above.
    check("copy is a new array", c == outer, 0);
    check("a sub-array reached twice is copied twice", c[0] == c[1], 0);
    check("the copies are not the original", ({ c[0] == inner, c[1] == inner }), ({ 0, 0 }));
    // This makes c differ from outer, so the check of equal content has to come first.
    c[0][0] = 5;
    check("changing one copy leaves the rest", ({ c[1][0], inner[0] }), ({ 1, 1 }));
    check("strings and objects are shared", ({ c[2], c[3] == this_object() }), ({ "text", 1 }));
    // The copy is built in traversal order, so entries that share a chain
    // come out the other way round, and an array key's chain depends on its
    // address: compare entry by entry, not by the printed order.
    check("a mapping copy has the same content", ({ sizeof(mc), mc[key], mc["n"] }),
          ({ sizeof(m), m[key], m["n"] }));
    check("a mapping copy shares its keys", keys(mc)[member_array(key, keys(mc))] == key, 1);
    check("a mapping copy copies its values", ({ mc[key] == m[key], mc["n"] == m["n"],
                                                 mc["n"]["deep"] == m["n"]["deep"] }),
          ({ 0, 0, 0 }));
    check("functions and buffers are shared", ({ copy(f) == f, copy(b) == b }), ({ 1, 1 }));
    check("copy of an int", copy(5), 5);
    check("copy of the empty array", copy(({ })), ({ }));

    p->a = 1;
    p->b = inner;
    pc = copy(p);
    check("a class copy is a class", ({ classp(pc), pc->a, pc->b }), ({ 1, 1, inner }));
    check("a class copy is new, its array too", ({ pc == p, pc->b == p->b }), ({ 0, 0 }));

    // The limit counts the outermost array, so 25 arrays pass. The result has size 1 because it
    // holds just the next one.
    check("copy 25 deep", sizeof(copy(nest(25))), 1);
    check("copy 26 deep", catch (copy(nest(26))),
          "*Mappings, arrays and/or classes nested too deep (25) for copy()\n");
    // The mapping is a level too: 1 + 25 = 26.
    check("copy too deep through a mapping", catch (copy(([ 1: nest(25) ]))),
          "*Mappings, arrays and/or classes nested too deep (25) for copy()\n");
    key = ({ 0 });
    key[0] = key;
    m = ([ ]);
    m["self"] = m;
    check("copy of an array holding itself", catch (copy(key)),
          "*Mappings, arrays and/or classes nested too deep (25) for copy()\n");
    check("copy of a mapping holding itself", catch (copy(m)),
          "*Mappings, arrays and/or classes nested too deep (25) for copy()\n");
    // Breaks the two cycles. Values that hold themselves would never reach a reference count of
    // zero and so would not be freed.
    key[0] = 0;
    m["self"] = 0;
    // 1 + 24 = 25 just fits. Coming after the failed copies, it would also show a depth count left
    // over from them.
    check("copy 25 deep through a mapping", sizeof(copy(([ 1: nest(24) ]))), 1);
}

void variables() {
    object other;

    check("fetch_variable", fetch_variable("counter"), 1);
    store_variable("counter", 42);
    check("store_variable", counter, 42);
    check("fetch_variable after store_variable", fetch_variable("counter"), 42);
    check("fetch_variable of a static variable", fetch_variable("hidden"), "h");
    // The variable is declared string, yet an array can be stored in it by name.
    store_variable("hidden", ({ 1 }));
    check("store_variable of a static variable", hidden, ({ 1 }));
    check("fetch_variable of an unset variable", undefinedp(fetch_variable("kept")), 1);
    check("fetch_variable of an unknown name", catch (fetch_variable("no_such_variable")),
          "*No variable named 'no_such_variable'!\n");
    check("fetch_variable of a function's name", catch (fetch_variable("run")),
          "*No variable named 'run'!\n");
    check("store_variable of an unknown name", catch (store_variable("nope", 1)),
          "*No variable named 'nope'!\n");
    // The first variable of a name, inherited ones first, in the object
    // that calls.
    other = load_object("/obj/var_child");
    check("fetch_variable of inherited and own variables",
          ({ other->get("shared_name"), other->get("base_only"), other->get("own") }), ({ 1, 2, 3 }));
    other->set("shared_name", 9);
    other->set("base_only", 8);
    // The 9 and the 8 are the values just set; the 5 and the 3 show that the child's other
    // variables were left alone.
    check("store_variable sets the inherited variable of a name",
          other->query(), ({ 8, 5, 3, 9 }));
    // The variable exists in this object, but get runs in the other one and looks there.
    check("fetch_variable works on the calling object", catch (other->get("counter")),
          "*No variable named 'counter'!\n");
    // A variable called table exists only inside kinds(), and locals cannot be reached by name.
    check("fetch_variable of a local's name", catch (fetch_variable("table")),
          "*No variable named 'table'!\n");
}

// Only variables() changes the object's variables, and the groups before it do not read them.
void run() {
    kinds();
    undefined();
    copies();
    variables();
}
