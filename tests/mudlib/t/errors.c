// errors.c — catch and throw with their exact texts, the errors that no
// catch stops (evaluation cost, recursion depth, value stack), and
// eval_cost() for a few fixed shapes of code.
#include <check.h>

object runner;
mixed *steps;

int recurse_caught(int n) {
    return n;
}

void run() {
    mixed r;
    mapping last;
    int a, b, i;

    steps = ({ });

    check("error() text", catch (error("boom")), "*boom\n");
    check("error() with a newline", catch (error("boom\n")), "*boom\n");
    check("error() with two newlines", catch (error("boom\n\n")), "*boom\n\n");
    check("error(\"\")", catch (error("")), "*\n");
    check("error() is cut", sizeof(catch (error(sprintf("%3000s", "")))), 2047);
    check("throw of a string", catch (throw("s")), "s");
    check("throw of an array", catch (throw(({ 1, "x" }))), ({ 1, "x" }));
    check("throw(0)", catch (throw(0)), 0);
    check("plain expression", catch (r = 1), 0);
    check("nested catch", catch (r = catch (error("in"))), 0);
    check("nested catch value", r, "*in\n");
    check("runtime error text", catch (r = steps[1]), "*Array index out of bounds.\n");
    check("error in a called function", catch (r = load_object("/obj/callee")->rest(1, 2)[2]),
          "*Array index out of bounds.\n");
    check("the caught error reached the master", (last = master()->query_last_error())["error"],
          "*Array index out of bounds.\n");
    check("its object and program", ({ last["object"], last["program"] }),
          ({ this_object(), "t/errors.c" }));
    check("the stack is back after a catch", ({ 1, catch (error("x")), 2 }), ({ 1, "*x\n", 2 }));

    // Fixed shapes of code: the difference of two eval_cost() calls is the
    // number of instructions between them.
    a = eval_cost();
    b = eval_cost();
    check("cost of a = eval_cost()", a - b, 3);
    a = eval_cost();
    i = 5;
    b = eval_cost();
    check("cost of one assignment", a - b, 5);
    a = eval_cost();
    for (i = 0; i < 10; i++)
        ;
    b = eval_cost();
    // The initialisation (2), the branch to the test, the first test and
    // ten increments with the test folded into them.
    check("cost of an empty for loop of 10", a - b, 3 + 2 + 1 + 1 + 10);
    check("max_eval_cost", max_eval_cost(), 1000000);

    runner = clone_object("/obj/expected_error");
    steps = ({
        ({ "endless", 0, "*Too long evaluation. Execution aborted.\n" }),
        ({ "endless_in_catch", 0, "*Can't catch eval cost too big error.\n" }),
        ({ "recurse", 1, "*Too deep recursion.\n" }),
        ({ "recurse_in_catch", 0, "*Can't catch too deep recursion error.\n" }),
        ({ "recurse_call_other", 1, "*Too deep recursion.\n" }),
        ({ "recurse_evaluate", 1, "*Too deep recursion.\n" }),
        ({ "recurse_functional", 0, "*Too deep recursion.\n" }),
        ({ "spread", 994, 0 }),
        ({ "spread", 995, "*stack overflow\n" }),
        ({ "spread_in_catch", 995, "*Can't catch too deep recursion error.\n" }),
    });
    call_out("next_step", 0);
    wait_here();
}

mapping last_seen;

void next_step() {
    if (!sizeof(steps)) {
        destruct(runner);
        finished();
        return;
    }
    last_seen = master()->query_last_uncaught();
    // Call-outs due at the same time run newest first.
    call_out("after_step", 0);
    runner->go(steps[0][0], steps[0][1]);
}

void after_step() {
    mixed *step = steps[0];
    mapping err = master()->query_last_uncaught();
    string name = step[0] + "(" + step[1] + ")";
    steps = steps[1..];
    check(name + " error", err == last_seen ? 0 : err["error"], step[2]);
    switch (step[0]) {
    case "endless":
        // A pass costs 3 (the increment and the branch back): the budget of
        // 1000000 instructions ends within pass 333334, before its increment.
        check("cost of the increment of a global", runner->increment_cost(), 2);
        check(name + " passes", runner->query_reached(), 333333);
        break;
    case "endless_in_catch":
        check(name + " ran", runner->query_reached() > 1000, 1);
        break;
    case "recurse":
        check(name + " depth", runner->query_reached(), 50);
        break;
    case "recurse_call_other":
        check(name + " depth", runner->query_reached(), 50);
        break;
    case "recurse_evaluate":
        // Two frames a level: the function value's and the function's.
        check(name + " depth", runner->query_reached(), 25);
        break;
    case "recurse_functional":
        check(name + " depth", runner->query_reached(), 24);
        break;
    case "recurse_in_catch":
        check(name + " depth", runner->query_reached(), 48);
        break;
    case "spread":
        check(name + " result", runner->query_reached(), step[2] ? 0 : step[1]);
        break;
    }
    if (step[0][<8..] == "in_catch")
        check(name + " catch did not return", runner->query_caught(), "not reached");
    next_step();
}
