// funptr.c — function values through the whole chain: every kind with
// bound and extra arguments, captures, the frames of a call, binding under
// the master, a destructed owner, the callback efuns and call-outs.
#include <check.h>

#define OWNER "/obj/fp_owner"

// Arguments of note() in the order the call-outs ran; after() compares the whole list.
int *fired = ({ });

// Each parameter has its own decimal place, so the result shows the argument order: bound 1, then
// 2 and 3, give 1 + 20 + 300 = 321.
int add3(int a, int b, int c) { return a + b * 10 + c * 100; }
int odd(int x) { return x & 1; }
void note(int x) { fired += ({ x }); }

// Ends the test that run() left waiting, so it has to be the last call-out to fire.
void after() {
    check("call-outs of function values, same second last first", fired, ({ 2, 1, 3 }));
    finished();
}

void run() {
    int a = 3;
    function f, g;
    object owner;

    check("local function, bound and extra arguments", evaluate((: add3, 1 :), 2, 3), 321);
    check("efun pointer", evaluate((: sizeof :), ({ 1, 2 })), 2);
    check("efun pointer with its default argument", evaluate((: file_name :)), "/t/funptr");
    check("too many arguments to an efun pointer",
          catch (evaluate((: explode :), "a", "b", "c")),
          "*Too many arguments to efun explode in efun pointer.\n");
    check("functional", evaluate((: $1 * $2 :), 6, 7), 42);
    // $(a) is evaluated here, while a is 3, so the later call gives 3 * 10 + 5 = 35; reading a at
    // call time would give 95.
    f = (: $(a) * 10 + $1 :);
    a = 9;
    check("captured value is taken when made", evaluate(f, 5), 35);
    check("anonymous function", evaluate(function(int x) { int y = x + 1; return y * y; }, 2), 9);
    // The outer call fixes x as 3 in the functional it returns, and the second evaluate supplies 4
    // as $1.
    check("a functional made inside an anonymous function binds its own $(...)",
          evaluate(evaluate(function(int x) { return (: $(x) + $1 :); }, 3), 4), 7);
    check("evaluate of a number", evaluate(7, 1, 2), 7);

    owner = load_object(OWNER);
    check("previous_object and origin in a functional",
          owner->call_it((: ({ previous_object(), origin() }) :)), ({ owner, "functional" }));
    check("origin in an efun pointer", owner->call_it((: origin :)), "function pointer");

    f = (: $1 + 1 :);
    // Binding to the present owner succeeds although the master refuses this same pointer for
    // another owner below.
    check("bind to the owner returns the same pointer", bind(f, this_object()) == f, 1);
    check("bind of a local function pointer",
          catch (bind((: add3 :), owner)), "*Illegal to rebind a pointer to a local function.\n");
    check("bind without valid_bind in the master",
          catch (bind(f, owner)), "*Master object denied permission to bind() function pointer.\n");

    // The trailing 2 is passed on to the callback as $2, after the element.
    check("filter with a function value", filter(({ 1, 2, 3, 4 }), (: $1 > $2 :), 2), ({ 3, 4 }));
    check("filter with a name", filter(({ 1, 2, 3, 4, 5 }), "odd"), ({ 1, 3, 5 }));
    // The third argument selects the object in which "twice" is called; without one, as with "odd"
    // above, the name is looked up in this object.
    check("map with a name in an object named by a string", map(({ 1, 2 }), "twice", OWNER), ({ 2, 4 }));
    // For a mapping the callback gets the key as $1 and the value as $2, and its result replaces
    // the value under the same key.
    check("map of a mapping", map(([ "a" : 1 ]), (: $2 + 10 :)), ([ "a" : 11 ]));
    // A negative result puts $1 first, so subtracting in this direction sorts in descending order.
    check("sort_array with a function value", sort_array(({ 3, 1, 2 }), (: $2 - $1 :)), ({ 3, 2, 1 }));
    // 2 and 4 yield 0 and are left out; 1 and 3 share the key 1 and form the single group.
    check("unique_array skips the key 0", unique_array(({ 1, 2, 3, 4 }), (: $1 % 2 :)), ({ ({ 1, 3 }) }));
    // The last argument is the starting value: 10 + 1 + 2 + 3 = 16.
    check("implode with a function value", implode(({ 1, 2, 3 }), (: $1 + $2 :), 10), 16);
    check("bad object for a named callback", catch (filter(({ 1 }), "odd", 42)),
          "*Bad argument 3 to filter()\nExpected: string or object Got: 42.\n");

    // The pointer must be fetched while its owner still exists; it outlives the owner, but can no
    // longer be called.
    g = owner->make();
    destruct(owner);
    check("function_owner of a destructed owner", function_owner(g), 0);
    check("call with a destructed owner", catch (evaluate(g)),
          "*Owner (/obj/fp_owner) of function pointer is destructed.\n");

    // The first two share a delay and run newest first, giving 2 then 1; the third follows a
    // second later with its 3 passed as $1. The delay of 4 lets after() see all of them.
    call_out((: note, 1 :), 1);
    call_out((: note, 2 :), 1);
    call_out((: note($1) :), 2, 3);
    call_out("after", 4);
    wait_here();
}
