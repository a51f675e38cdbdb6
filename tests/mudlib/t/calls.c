// calls.c — call_other across objects and through shadows, visibility,
// argument handling (too few, too many, true varargs, spreading), the
// caller chain (previous_object, origin, call_stack).
#include <check.h>

// Loaded once in run(), and used there as the target of most direct calls.
object callee;

// Run by a call_out.
void later() {
    check("origin in a call_out", origin(), "call_out");
    check("previous_object in a call_out", previous_object(), 0);
    finished();
}

// Keeps the three innermost names. The catch that run() puts around the call must appear as a
// frame of its own between this function and run().
string stack_in_catch() { return implode(call_stack(2)[0..2], ","); }

// The same name called again and again (the driver remembers the last
// lookup of a name) reaches whatever the object table holds under it now.
void by_name() {
    // The count returned by the object tells which object answered: a 1 comes from a fresh one, a
    // higher number from the one called before.
    string name, other;
    object first, second;
    mixed r;

    name = "/obj/tally";
    other = "/obj/tally.c";
    check("by name, loading", call_other(name, "count"), 1);
    check("by name again", ({ call_other(name, "count"), call_other(name, "count") }), ({ 2, 3 }));
    // With and without the ending .c the name means the same object, so the count continues at 4
    // and 5.
    check("another spelling in between", ({ call_other(other, "count"), call_other(name, "count") }), ({ 4, 5 }));
    first = find_object(name);
    destruct(first);
    check("after a destruct the name loads a new object", call_other(name, "count"), 1);
    check("the table's", call_other(name, "self") == find_object(name) && objectp(find_object(name)), 1);
    second = find_object(name);
    destruct(second);
    // A failed lookup of another name comes between two uses of /obj/tally, whose object has just
    // been destructed. The call after it must load a new one and count from 1.
    check("a missing file after its object was found", catch (r = call_other("/obj/tally_never", "count")),
          "*call_other() couldn't find object\n");
    check("and a new one again", call_other(name, "count"), 1);
    destruct(find_object(name));

    // A virtual object nothing holds is handed out by clone_object under a
    // clone name: the name itself then loads another.
    name = "/virtual/gamma";
    check("a virtual object by name", call_other(name, "query_asked_for"), "/virtual/gamma");
    second = clone_object(name);  // nothing else holds it: handed out itself
    // The object has taken a clone name, two parts around a "#", so find_object() no longer finds
    // anything under the original name until the next call loads one.
    check("handed out as a clone",
          ({ explode(file_name(second), "#")[0], sizeof(explode(file_name(second), "#")), find_object(name) }),
          ({ "/virtual/gamma", 2, 0 }));
    first = call_other(name, "query_self");
    check("the name reaches a new object", objectp(first) && first != second && file_name(first) == name, 1);
    check("which the table holds", call_other(name, "query_self") == find_object(name), 1);
    destruct(first);
    destruct(second);

    // Hidden: found by name, then hidden, then not found.
    name = "/obj/hider";
    check("visible by name", ({ call_other(name, "count"), call_other(name, "count") }), ({ 1, 2 }));
    // The reference is taken before hiding, as the name cannot be used to reach the object
    // afterwards, not even to make it visible again.
    first = call_other(name, "self");
    call_other(name, "hide", 1);
    check("hidden, not found by name", catch (r = call_other(name, "count")),
          "*call_other() couldn't find object\n");
    // The count is 3, so the refused call by name never ran the function.
    check("found by value", first->count(), 3);
    first->hide(0);
    check("visible again", call_other(name, "count"), 4);
    destruct(first);
}

void run() {
    object relay, target, sh;
    mixed r;

    callee = load_object("/obj/callee");
    relay = load_object("/obj/relay");

    check("public", callee->pub(), 1);
    check("static from outside", callee->stat(), 0);
    check("static from outside is undefined", undefinedp(callee->stat()), 1);
    check("static from itself", callee->own_stat(), 2);
    // Repeated after own_stat() has called the same function from inside: that success must not
    // open it to callers outside.
    check("static from outside after", callee->stat(), 0);
    check("private from outside", callee->priv(), 0);
    check("private from itself", ({ callee->own_priv(), callee->local_priv() }), ({ 3, 3 }));
    check("protected from outside", callee->prot(), 4);
    check("missing function", callee->nothing(1, 2), 0);
    check("function_exists", function_exists("pub", callee), "/obj/callee");
    check("function_exists of a static", function_exists("stat", callee), 0);
    check("function_exists of a static with flag", function_exists("stat", callee, 1), "/obj/callee");

    // The third element of the result is 1 when the second argument was not passed. Missing
    // arguments read 0 and the extra one is dropped.
    check("too few arguments", callee->two(1), ({ 1, 0, 1 }));
    check("too many arguments", callee->two(1, 2, 3), ({ 1, 2, 0 }));
    check("no arguments", callee->two(), ({ 0, 0, 1 }));
    check("true varargs, one", callee->rest(1), ({ 1, ({ }) }));
    check("true varargs, four", callee->rest(1, 2, 3, 4), ({ 1, ({ 2, 3, 4 }) }));
    check("true varargs, none", callee->rest(), ({ 0, ({ }) }));
    check("spread arguments", callee->rest(({ 1, 2, 3 })...), ({ 1, ({ 2, 3 }) }));
    check("spread into call_other", call_other(callee, "two", ({ 5 })...), ({ 5, 0, 1 }));

    check("call_other by name", call_other("/obj/callee", "pub"), 1);
    // The first element names the function and the others go before the further arguments, so this
    // calls two(7, 8).
    check("function as an array", call_other(callee, ({ "two", 7 }), 8), ({ 7, 8, 0 }));
    check("function array without a name", catch (r = call_other(callee, ({ 1 }))),
          "*call_other: 1st elem of array for arg 2 must be a string\n");
    // There is one result per element, in order. The 0, the relay, which has no such function, and
    // the name that is not loaded each give 0 without an error.
    check("call_other on an array", call_other(({ callee, 0, relay, "/obj/callee", "/obj/never_loaded" }), "pub"),
          ({ 1, 0, 0, 1, 0 }));
    check("the array call loads nothing", find_object("/obj/never_loaded"), 0);

    check("previous_object", callee->prev(0), this_object());
    // The list starts with the nearest caller. The slice drops the entries after this object,
    // which depend on what called run().
    check("previous_object(-1) through a relay", relay->via(callee, "prevs")[0..1],
          ({ relay, this_object() }));
    check("previous_object(1) through a relay", relay->via(callee, "prev", 1), this_object());
    check("previous_object(-2)", catch (r = previous_object(-2)),
          "*Illegal negative argument to previous_object()\n");
    check("origin through call_other", callee->org(), "call_other");
    check("origin of a local call", callee->local_org(), "local");
    check("origin of an efun pointer", evaluate((: origin :)), "function pointer");
    // The comma expression runs the catch first and then yields r, so the check sees the stack and
    // not the result of catch.
    check("call_stack inside a catch", (catch (r = stack_in_catch()), r), "stack_in_catch,CATCH,run");

    // Shadows: calls land on the shadow; the shadow's own calls reach the
    // object beneath it.
    target = clone_object("/obj/target");
    // Until start() is called the clone is an ordinary object; from then on calls to target reach
    // its functions first, and those it does not define fall through to the target.
    sh = clone_object("/obj/relay_shadow");
    sh->start(target);
    check("call lands on the shadow", target->who(), "shadow");
    check("a function only the target has", target->query_x(), 1);
    check("the shadow's call reaches the target", target->pass_who(), "target");
    destruct(sh);
    destruct(target);

    check("call_other to a missing file", catch (r = call_other("/obj/no_such_file", "f")),
          "*call_other() couldn't find object\n");
    by_name();
    // Even a delay of 0 does not run later() at once; it runs with no calling object, which is why
    // previous_object() is 0 there. Its finished() ends the wait.
    call_out("later", 0);
    wait_here();
}
