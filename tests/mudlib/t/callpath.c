// callpath.c — call_other of an object and evaluate of local functions and
// functionals, in every shape the evaluator handles itself or hands to
// the efuns: results, the caller chain, traces of errors, returns from
// inside a catch and evaluation cost.
#include <check.h>

// The peer's source is tied to this test: the expected traces name line numbers in it. They also
// name lines of this file, so adding or removing a line above a statement that raises, even a
// comment, changes the numbers expected below.
#define PEER "/obj/callpath_peer"

// A functional kept in an object variable, where loc in run() is a function value kept in a local,
// so evaluate is tried with both.
function fun;

int twice(int x) { return x * 2; }
mixed inner_callers() { return ({ previous_object(), origin() }); }
// The two stacks are parallel: function names from call_stack(2) and, from call_stack(3), how each
// of those frames was entered.
mixed inner_stacks() { return ({ call_stack(2), call_stack(3) }); }
int inner_fail(int x) { error("inner failed " + x + "\n"); }
// The return must leave the whole function, not just the catch block; a result of 10 would show
// that it did not.
int inner_return_in_catch() {
    catch { return 9; };
    return 10;
}
mixed two(mixed a, mixed b) { return ({ a, b }); }
mixed rest(mixed a, mixed *b...) { return ({ a, b }); }

// The trace of the last caught error from run() on: function, program and
// line per frame.
mixed last_trace() {
    mixed *t = map(master()->query_last_error()["trace"], (: ({ $1["function"], $1["program"], $1["line"] }) :));
    // Searches backwards for the last frame named "run" and cuts off the outer ones, which belong
    // to whatever started the test. With "run" at index 1 of four frames, i goes 3, 2, 1 and
    // stops.
    int i = sizeof(t);
    while (i-- && t[i][0] != "run")
        ;
    return t[i..];
}

// Keeps the first n entries of each stack. They start at the innermost frame, so this drops the
// callers of run(). $(n) captures the value, since the functional has no access to the local
// itself.
mixed innermost(mixed *stacks, int n) { return map(stacks, (: $1[0..$(n) - 1] :)); }

void run() {
    object peer = load_object(PEER);
    function loc = (: twice :), err;
    mixed r;
    int a, b;

    fun = (: $1 + 3 :);
    check("call_other results", ({ peer->add(1), call_other(peer, "add", 2), peer->rest(1, 2, 3) }),
          ({ 2, 3, ({ 1, ({ 2, 3 }) }) }));
    check("call_other of a missing function", ({ peer->nothing(1), undefinedp(peer->nothing(1)) }), ({ 0, 1 }));
    // Missing arguments read 0, arguments bound in the pointer come before those of evaluate, and
    // a functional ignores the extra 3: 1 + 2 gives 3.
    check("evaluate results", ({ evaluate(loc, 4), evaluate(fun, 4), evaluate((: two :), 1),
                                 evaluate((: two, 1 :), 2), evaluate((: $1 + $2 :), 1, 2, 3),
                                 evaluate((: rest :), 1, 2) }),
          ({ 8, 7, ({ 1, 0 }), ({ 1, 2 }), 3, ({ 1, ({ 2 }) }) }));

    // r[2] lists all previous objects. It is cut to its first entries, because the later ones
    // depend on what called run().
    r = peer->callers();
    check("callers through call_other", ({ r[0], r[1], r[2][0..0] }), ({ this_object(), "call_other", ({ this_object() }) }));
    check("callers through a local function value", evaluate((: inner_callers :)), ({ this_object(), "local" }));
    check("callers through a functional", evaluate((: ({ previous_object(), origin() }) :)),
          ({ this_object(), "functional" }));
    // The functional counts as a caller of its own, so this object appears twice.
    r = evaluate((: $1->callers() :), peer);
    check("call_other inside a functional", ({ r[0], r[1], r[2][0..1] }),
          ({ this_object(), "call_other", ({ this_object(), this_object() }) }));
    check("call_stack through call_other", innermost(peer->stacks(), 2),
          ({ ({ "/obj/callpath_peer.c", "/t/callpath.c" }), ({ peer, this_object() }), ({ "stacks", "run" }),
             ({ "call_other", "call_other" }) }));
    // evaluate of a local function shows as an extra "<function>" frame between the function and
    // run().
    check("call_stack through a local function value", innermost(evaluate((: inner_stacks :)), 3),
          ({ ({ "inner_stacks", "<function>", "run" }), ({ "local", "function pointer", "call_other" }) }));
    check("call_stack of a functional calling out", innermost(evaluate((: $1->stacks()[2..3] :), peer), 4),
          ({ ({ "stacks", "<function>", "<function>", "run" }),
             ({ "call_other", "functional", "function pointer", "call_other" }) }));

    check("error through call_other", catch (peer->fail(1)), "*peer failed 1\n");
    check("its trace", last_trace(), ({ ({ "run", "t/callpath.c", 66 }), ({ "CATCH", "t/callpath.c", 66 }),
                                        ({ "fail", "obj/callpath_peer.c", 8 }) }));
    check("error through a local function value", catch (evaluate((: inner_fail :), 2)), "*inner failed 2\n");
    // That extra frame has neither a program nor a line, hence the empty string and 0.
    check("its trace", last_trace(), ({ ({ "run", "t/callpath.c", 69 }), ({ "CATCH", "t/callpath.c", 69 }),
                                        ({ "<function>", "", 0 }), ({ "inner_fail", "t/callpath.c", 14 }) }));
    err = (: $1->fail($2) :);
    check("error through a functional and call_other", catch (evaluate(err, peer, 3)), "*peer failed 3\n");
    // A functional leaves two frames: the one without a program, then one with the line where the
    // functional was written, which is the assignment of err and not the line of the evaluate.
    check("its trace", last_trace(), ({ ({ "run", "t/callpath.c", 73 }), ({ "CATCH", "t/callpath.c", 73 }),
                                        ({ "<function>", "", 0 }), ({ "<function>", "t/callpath.c", 72 }),
                                        ({ "fail", "obj/callpath_peer.c", 8 }) }));
    // The 1 and the 2 enclose the caught errors; if unwinding left a value too many or too few on
    // the stack, the array would come out shifted.
    check("the stack after the errors", ({ 1, catch (peer->fail(4)), catch (evaluate(err, peer, 5)), 2 }),
          ({ 1, "*peer failed 4\n", "*peer failed 5\n", 2 }));

    check("return inside a catch through call_other", peer->return_in_catch(), 7);
    check("return inside a catch through a local function value", evaluate((: inner_return_in_catch :)), 9);
    check("return inside a catch in a functional", evaluate(function() { catch { return 11; }; return 12; }), 11);
    check("function values called by the peer", peer->call_value((: $1 * 5 :), 3), 15);

    // eval_cost() goes down as code runs, so a - b is what was used between the two readings. The
    // count includes the instructions that store a and make the call, so the expected numbers hold
    // just for statements of this form.
    a = eval_cost();
    peer->cost_of_nothing();
    b = eval_cost();
    check("cost of a call_other", a - b, 8);
    a = eval_cost();
    evaluate(loc, 1);
    b = eval_cost();
    check("cost of evaluate of a local function", a - b, 9);
    a = eval_cost();
    evaluate(fun, 1);
    b = eval_cost();
    check("cost of evaluate of a functional", a - b, 9);

    // A clone is used, so the object loaded under PEER itself survives for the calls by name
    // below.
    peer = clone_object(PEER);
    check("a callee that destructs itself", peer->gone(), 5);
    check("the destructed callee reads as 0", peer, 0);

    // By name: the same constant name finds the object again, and a new
    // object after the old one was destructed.
    peer = find_object(PEER);
    check("call_other by name", ({ PEER->add(1), PEER->add(2), call_other(PEER, "add", 3) }), ({ 2, 3, 4 }));
    destruct(peer);
    check("call_other by name loads the object again", PEER->add(4), 5);
    // peer reads 0 after the destruct, so the comparison with the newly loaded object is false.
    check("a new object", ({ objectp(find_object(PEER)), find_object(PEER) == peer }), ({ 1, 0 }));
    destruct(find_object(PEER));
    check("call_other by name of a missing file", catch (r = "/obj/no_such_peer"->add(1)),
          "*call_other() couldn't find object\n");

    // Errors are reported at the instruction that raised them: a loop
    // condition run by loop_incr at loop_incr's line, an efun and an
    // operator at their own.
    peer = load_object(PEER);
    check("error in a loop condition", catch (peer->loop_condition_error(5)),
          "*2nd argument to < is not numeric when the 1st is.\n");
    // The first two frames, run and CATCH, are cut off here, so these three traces depend on line
    // numbers of the peer and not on those of this file.
    check("its trace", last_trace()[2..], ({ ({ "loop_condition_error", "obj/callpath_peer.c", 28 }) }));
    check("error in an efun after a loop", catch (peer->efun_error_after_loop()),
          "*Bad argument 1 to explode()\nExpected: string Got: 3.\n");
    check("its trace", last_trace()[2..], ({ ({ "efun_error_after_loop", "obj/callpath_peer.c", 37 }) }));
    check("error in an operator", catch (peer->operator_error(1, "x")), "*Bad right type to -.\n");
    check("its trace", last_trace()[2..], ({ ({ "operator_error", "obj/callpath_peer.c", 42 }) }));
}
