// control.c — control flow in combination: every loop kind inside every
// other with break and continue at both levels, switches inside loops,
// return from deep inside loops, switches, foreach, catch and
// time_expression, catch inside loops and loops inside catch, conditions
// with side effects, foreach over changing and computed containers, and
// recursion through loops.  Each shape runs many times in one frame, and
// deep() afterwards needs most of the value stack, so that anything a
// construct leaves on the stack shows as a wrong result or an overflow.
#include <check.h>

// Counts the calls of tick() and make(). A check that reads it sets it to 0 first.
int calls;
// Loop variables of the foreach check that needs globals instead of locals.
mixed gx, gy;

// 43 frames with 16 slots each: most of the value stack.
int deep(int n) {
    // These locals are never used. With n they make up the 16 slots of a frame.
    int a, b, c, d, e, f, g, h, i, j, k, l, m, o, p;
    // deep(42) runs with n from 42 down to 0, which is 43 frames or 688 slots, and returns 42.
    // Callers put that 42 in their expected results.
    return n ? deep(n - 1) + 1 : 0;
}

// Hands its argument back as the truth value while counting that it was evaluated, which shows
// what && and || and ?: skipped.
int tick(int v) {
    calls++;
    return v;
}

// One loop of the given kind, whose variable v takes the values 0 to 3 in
// order; n, c and w are scratch variables of the loop.  Kinds: 0 for with a
// constant bound, 1 for with a local bound, 2 while, 3 while (c--), 4
// do-while, 5 foreach over an array, 6 over a string, 7 over a mapping's
// keys, 8 over a mapping with two variables (v counts the visits, since
// the order of the keys is not fixed).
#define KINDS 9
// The body is pasted into each branch, so a break or continue in it belongs to the loop of that
// branch. Kind 3 tests c before lowering it, so the body sees c from 3 to 0 and v from 0 to 3.
// Kind 4 raises v ahead of the body so that a continue cannot skip it. Kind 8 gives 99 if a key
// arrives with another key's value, which spoils the result text.
#define LOOP(kind, v, n, c, w, body) \
    if (kind == 0) { for (v = 0; v < 4; v++) { body } } \
    else if (kind == 1) { n = 4; for (v = 0; v < n; v++) { body } } \
    else if (kind == 2) { v = -1; while (++v < 4) { body } } \
    else if (kind == 3) { c = 4; while (c--) { v = 3 - c; body } } \
    else if (kind == 4) { v = -1; do { v++; body } while (v < 3); } \
    else if (kind == 5) { foreach (v in ({ 0, 1, 2, 3 })) { body } } \
    else if (kind == 6) { foreach (c in "abcd") { v = c - 'a'; body } } \
    else if (kind == 7) { n = 0; foreach (c in ([ 5 : 1, 6 : 1, 7 : 1, 8 : 1 ])) { v = n++; body } } \
    else { n = 0; foreach (c, w in ([ 5 : 15, 6 : 16, 7 : 17, 8 : 18 ])) { \
        v = w == c + 10 ? n++ : 99; body } }

// The outer loop skips 1 with continue and stops after 2 with break; the
// inner loop skips 1 with a continue inside a switch, leaves the switch
// (only) with break at 3 and then the loop with break.
string nest(int outer, int inner) {
    // The two levels need scratch variables of their own; a shared n or c would let the inner loop
    // overwrite the outer loop's bound or counter.
    int i, j, n1, n2, rep;
    mixed c1, c2, w1, w2;
    string r;

    // Forty rounds in one frame let a single slot left behind per round pile up before deep() is
    // called. The text is started anew each round, so only the last one is returned.
    for (rep = 0; rep < 40; rep++) {
        r = "";
        LOOP(outer, i, n1, c1, w1,
            if (i == 1) {
                r += "c";
                continue;
            }
            LOOP(inner, j, n2, c2, w2,
                switch (j) {
                // This continue has to pass through the switch to the inner loop, dropping
                // whatever the switch holds, and so skips the ";" as well.
                case 1:
                    continue;
                case 3:
                    // Leaves the switch only. The test of j after it then ends the loop, so 3 adds
                    // nothing to the text.
                    break;
                default:
                    r += i * 10 + j + ",";
                }
                if (j == 3)
                    break;
                r += ";";
            )
            r += ".";
            if (i == 2)
                break;
        )
        r += "!";
    }
    // For i = 0 the text gets "0,;2,;." and for i = 1 just "c"; i = 2 adds "20,;22,;." and ends
    // the loop. After "!" comes the 42 from deep(), so each of the 81 pairs must give the same
    // text.
    return r + deep(42);
}

// A loop that runs out inside one of each kind, 40 times.
int run_out(int outer, int inner) {
    // i * 4 + j runs through 0 to 15 in a round, which adds 120. Forty rounds and deep() make
    // 4842.
    int i, j, n1, n2, rep, total;
    mixed c1, c2, w1, w2;

    for (rep = 0; rep < 40; rep++)
        LOOP(outer, i, n1, c1, w1, LOOP(inner, j, n2, c2, w2, total += i * 4 + j;))
    return total + deep(42);
}

// Returns from the middle of loops, switches and foreach of every kind.
mixed find(mixed *rows, mixed want) {
    // The switch below sees a number as itself, "skip" as -1 and other texts as 0, which goes to
    // the default branch. The first word of the result tells which return was taken.
    foreach (mixed *row in rows)
        for (int i = 0; i < sizeof(row); i++)
            switch (intp(row[i]) ? row[i] : row[i] == "skip" ? -1 : 0) {
            case -1:
                continue;
            case 1..9:
                // The mapping has one entry, so k == v holds just when the row's number is the
                // wanted one. Waiting for 'y' puts the return in the second round of the string
                // loop, with three foreach loops and a switch still open.
                foreach (mixed k, mixed v in ([ row[i] : want ]))
                    foreach (int ch in "xy")
                        if (k == v && ch == 'y')
                            return ({ "number", k });
                break;
            default:
                // Both loops here run once and exist to be left: the return for "c" and "d" has to
                // unwind two switches, the do-while, the while, the for and the outer foreach.
                while (1) {
                    do {
                        // A value that is not a string is replaced by "", which matches neither
                        // case.
                        switch (stringp(row[i]) ? row[i] : "") {
                        case "c":
                        case "d":
                            if (row[i] == want)
                                return ({ "early", i });
                        }
                    } while (0);
                    // Ends the while (1), not the switch around it, so control goes on to the
                    // "late" test below.
                    break;
                }
                if (row[i] == want)
                    return ({ "late", i });
            }
    return 0;
}

// Returns from a catch and a time_expression inside foreach loops, with
// values of the enclosing expression already on the stack.  In each the
// string local is the last one, right below the loops' state.
mixed catch_statement(int *a) {
    foreach (int x in a) {
        string s = "v" + x;
        catch {
            if (x == 2)
                return s;
        };
    }
    // Reached when no element is 2. A return that ended only the catch would let the loop run out
    // and show up as -1 instead of "v2".
    return -1;
}

mixed catch_in_array(int *a) {
    mixed r;
    foreach (int x in a) {
        string s = "v" + x;
        // The 1 has already been pushed for the unfinished array when the return happens, so it
        // must be dropped together with the catch.
        r = ({ 1, catch { if (x == 2) return s; } });
    }
    return -1;
}

mixed catch_in_two_foreach(int *a) {
    mixed r;
    foreach (int x in a)
        foreach (mixed k, mixed v in ([ x : 1 ])) {
            string s = "v" + k;
            // The state of a loop over an array and that of a loop over a mapping with two
            // variables are both open here.
            r = ({ 1, catch { if (k == 2) return s; } });
        }
    return -1;
}

mixed catch_in_two_arrays(int *a) {
    mixed r;
    foreach (int x in a)
        foreach (int y in ({ x })) {
            string s = "v" + y;
            // As before, but with two array loops, whose states are of the same kind.
            r = ({ 1, catch { if (y == 2) return s; } });
        }
    return -1;
}

mixed catch_in_catch(int *a) {
    mixed r;
    foreach (int x in a)
        foreach (int ch in "v" + x) {
            string s = "v" + x;
            // For x = 2 the inner loop walks "v2", and the return waits for its second character.
            // It then leaves two catches and two unfinished arrays at once.
            r = ({ 1, catch { r = ({ 2, catch { if (x == 2 && ch == '2') return s; } }); } });
        }
    return -1;
}

mixed time_in_foreach(int *a) {
    mixed r;
    foreach (int x in a)
        foreach (mixed k, mixed v in ([ x : 1 ])) {
            string s = "v" + k;
            // The 1 of the addition is waiting on the stack while the time_expression is left by
            // the return.
            r = 1 + time_expression { if (k == 2) return s; };
        }
    return -1;
}

// Six functions, a number that run() relies on twice: in its list of six "v2" results and in the
// index i % 6.
#define FROM_CATCH ({ (: catch_statement :), (: catch_in_array :), (: catch_in_two_foreach :), \
    (: catch_in_two_arrays :), (: catch_in_catch :), (: time_in_foreach :) })

string isw(int x) {
    string r = "";
    // The default stands between two cases and falls into case 2, so 1 gives "one def two " and 5
    // gives "def two ". The range 10 to 12 falls into case 20.
    switch (x) {
    case 1:
        r += "one ";
    default:
        r += "def ";
    case 2:
        r += "two ";
        break;
    case 10..12:
        r += "range ";
    case 20:
        // The breaks in this switch leave it alone and not the outer one, so "after " follows for
        // even and odd numbers alike.
        switch (x % 2) {
        case 0:
            r += "even ";
            break;
        case 1:
            r += "odd ";
        }
        r += "after ";
        break;
    case 30:
        r += "thirty ";
    }
    return r + "|";
}

string ssw(string s) {
    string r = "";
    // "z" takes the default and falls into the case for "", giving "?e" and then "short" for its
    // length of 1. "long" has 4 characters, for which the inner switch has no case, so it stops at
    // "?e".
    switch (s) {
    case "x":
        r += "x";
    case "y":
        r += "y";
        break;
    default:
        r += "?";
    case "":
        r += "e";
        // Tells a string that is 0 from an empty one: the first gives -1, the second its size 0.
        switch (s ? sizeof(s) : -1) {
        case -1:
            r += "0";
            break;
        case 0:
            r += "empty";
            break;
        case 1..3:
            r += "short";
        }
    }
    return r;
}

// Recursion inside loops.
string *perms(string s) {
    string *r = ({ });
    // Ends the recursion; the empty string comes back as its own single permutation.
    if (sizeof(s) <= 1)
        return ({ s });
    // Takes each character out in turn and puts it before the permutations of the rest: for "abc"
    // and i = 1 the rest is "ac", which gives "bac" and "bca". At i = 0 nothing stands in front,
    // so "" is used in place of a range ending at -1.
    for (int i = 0; i < sizeof(s); i++)
        foreach (string p in perms((i ? s[0..i - 1] : "") + s[i + 1..]))
            r += ({ s[i..i] + p });
    return r;
}

// Searches depth first and returns the level of the first match, where d is the level of t itself.
// -1 means not found, and since 0 is a real level the caller below tests r >= 0.
int depth_of(mixed t, mixed want, int d) {
    int r;
    foreach (mixed e in t) {
        if (e == want)
            return d;
        if (arrayp(e)) {
            r = depth_of(e, want, d + 1);
            if (r >= 0)
                return r;
        }
    }
    return -1;
}

// A number is its own sum, a mapping adds up its values and ignores its keys, and what remains is
// walked as an array from the end.
int sum_tree(mixed t) {
    int n, i;
    if (intp(t))
        return t;
    if (mapp(t)) {
        foreach (mixed k, mixed v in t)
            n += sum_tree(v);
        return n;
    }
    i = sizeof(t);
    while (i--)
        switch (intp(t[i]) ? t[i] : -1) {
        case 0:
            // Goes on with the while loop from inside the switch. An element that is not a number
            // is seen as -1 and so reaches the recursion.
            continue;
        default:
            n += sum_tree(t[i]);
        }
    return n;
}

// foreach must evaluate its container once; a second evaluation would raise calls.
mixed *make(int n) {
    calls++;
    return allocate(n);
}

void run() {
    string *bad = ({ }), r;
    mixed *a, *seen, err, *rows;
    mapping m;
    int i, j, k, n, cnt;
    float f;
    string s, t;

    // Every kind in every kind.
    for (i = 0; i < KINDS; i++)
        for (j = 0; j < KINDS; j++) {
            // Restarts the evaluation budget, so that the many rounds do not use it up for the
            // pairs that follow.
            reset_eval_cost();
            if ((r = nest(i, j)) != "0,;2,;.c20,;22,;.!42")
                bad += ({ i + " in " + j + ": " + r });
            if ((n = run_out(i, j)) != 40 * 120 + 42)
                bad += ({ i + " in " + j + " runs out: " + n });
        }
    check("every loop kind inside every other", bad, ({ }));

    // Returns from deep inside.
    reset_eval_cost();
    // 3 is found as a number in the second row, after "skip" was passed over twice; "c" is at
    // index 2, "z" at index 3, and 7 is alone in the last row. 8 is nowhere and gives 0.
    rows = ({ ({ "skip", "q" }), ({ "skip", 3, "c", "z" }), ({ 7 }) });
    check("return from a switch in a for in a foreach",
          ({ find(rows, 3), find(rows, "c"), find(rows, "z"), find(rows, 7), find(rows, 8) }),
          ({ ({ "number", 3 }), ({ "early", 2 }), ({ "late", 3 }), ({ "number", 7 }), 0 }));
    bad = ({ });
    // Element 1 of the result is the index 2 for "c" and the number itself for 7, hence the two
    // expected values.
    for (i = 0; i < 5000; i++)
        if (find(rows, i % 2 ? "c" : 7)[1] != (i % 2 ? 2 : 7))
            bad += ({ i });
    check("5000 returns from deep inside", ({ bad, deep(42) }), ({ ({ }), 42 }));
    reset_eval_cost();
    check("return from a catch or time_expression inside foreach",
          map(FROM_CATCH, (: evaluate($1, ({ 1, 2, 3 })) :)), ({ "v2", "v2", "v2", "v2", "v2", "v2" }));
    bad = ({ });
    for (i = 0; i < 2000; i++)
        if (evaluate(FROM_CATCH[i % 6], ({ 1, 2, 3 })) != "v2")
            bad += ({ i });
    check("2000 returns from a catch inside foreach", ({ bad, deep(42) }), ({ ({ }), 42 }));

    // Switches.
    reset_eval_cost();
    check("int switch: fall-through, default in the middle, ranges, nested",
          map(({ 1, 2, 5, 10, 11, 12, 20, 30, -1 }), (: isw :)),
          ({ "one def two |", "two |", "def two |", "range even after |", "range odd after |",
             "range even after |", "even after |", "thirty |", "def two |" }));
    check("string switch: fall-through, default in the middle, nested",
          map(({ "x", "y", "z", "", 0, "long" }), (: ssw :)),
          ({ "xy", "y", "?eshort", "eempty", "?e0", "?e" }));
    // Only the text of the last round is compared; the other rounds serve to pile up leftovers for
    // deep(). 3 is skipped with its digit, and 5 falls through into the default, giving "fd5".
    for (k = 0; k < 1000; k++) {
        r = "";
        foreach (int x in ({ 1, 2, 3, 4, 5, 6 })) {
            switch (x) {
            case 2:
                r += "b";
                break;
            case 3:
                continue;
            case 5:
                r += "f";
            default:
                r += "d";
            }
            r += x;
        }
    }
    check("switch inside foreach: break leaves only the switch", ({ r, deep(42) }),
          ({ "d1b2d4fd5d6", 42 }));
    reset_eval_cost();
    for (k = 0; k < 1000; k++) {
        r = "";
        // 'a' adds itself and a dot. '-' and 'z' take the default, where 0 and 2 are added and 1
        // is passed over, giving "02." for both. '9' adds "#" and skips the dot.
        foreach (int ch in "a-z9") {
            switch (ch) {
            case 'a'..'m':
                foreach (mixed key, mixed v in ([ "k" : ch ]))
                    switch (key) {
                    case "k":
                        r += sprintf("%c", v);
                        break;
                    }
                break;
            case '0'..'9':
                r += "#";
                continue;
            default:
                for (i = 0; i < 3; i++)
                    switch (i) {
                    case 1:
                        break;
                    default:
                        r += i;
                        continue;
                    }
            }
            r += ".";
        }
    }
    check("switches in loops in switches in foreach", ({ r, deep(42) }), ({ "a.02.02.#", 42 }));

    // catch inside loops and loops inside catch.
    reset_eval_cost();
    seen = ({ });
    n = 0;
    for (i = 0; i < 3000; i++) {
        // error() gives its text with a star in front and a newline after it, throw() gives the
        // value as it is, and a normal end gives 0. n counts the last kind, one round in three.
        err = catch {
            if (i % 3 == 0)
                error("e" + i);
            else if (i % 3 == 1)
                throw(i);
            n++;
        };
        if (i < 6)
            seen += ({ err });
    }
    check("an error, a throw and a normal end each round", ({ seen, n, deep(42) }),
          ({ ({ "*e0\n", 1, 0, "*e3\n", 4, 0 }), 1000, 42 }));
    reset_eval_cost();
    n = 0;
    seen = ({ });
    // With x = 1 the inner loop adds 10 + 20 + 30, with x = 2 it fails after 10, and with x = 3 it
    // throws after 10 + 20. What was added before the error stays in n.
    foreach (int x in ({ 1, 2, 3 }))
        for (k = 0; k < 500; k++) {
            err = catch {
                foreach (int y in ({ 10, 20, 30 })) {
                    if (y == 20 && x == 2)
                        error("x");
                    if (y == 30 && x == 3)
                        throw(({ x, y }));
                    n += y;
                }
            };
            if (!k)
                seen += ({ err });
        }
    check("errors out of foreach loops inside catch inside loops", ({ seen, n, deep(42) }),
          ({ ({ 0, "*x\n", ({ 3, 30 }) }), 500 * (60 + 10 + 30), 42 }));
    reset_eval_cost();
    s = "";
    // Round 0 adds "1dD;", round 1 only "1", round 2 "1d;" as its break skips the "D", and round 3
    // "1dD" before the error. The text collected so far survives the catch.
    err = catch {
        for (i = 0; i < 10; i++) {
            foreach (int x in ({ 1, 2, 3 })) {
                if (x == 2)
                    break;
                s += x;
            }
            if (i == 1)
                continue;
            do {
                s += "d";
                if (i == 2)
                    break;
                s += "D";
            } while (0);
            if (i == 3)
                error("stop at " + i);
            s += ";";
        }
    };
    check("break and continue in loops inside a catch", ({ err, s, deep(42) }),
          ({ "*stop at 3\n", "1dD;11d;1dD", 42 }));

    // Side effects in loop conditions.
    reset_eval_cost();
    // The rounds 0 to 4 call tick() once each and the odd ones, 1 and 3, a second time. The
    // failing test at 5 adds one more, which makes 8.
    calls = n = 0;
    for (i = 0; tick(i < 5) && (i % 2 == 0 || tick(1)); i++)
        n++;
    check("&& and || with side effects in a for condition", ({ n, calls }), ({ 5, 8 }));
    // One call each for i = 0, 1 and 2, two for i = 3, where the second one keeps the loop going,
    // and one for i = 4, where i == 3 fails before its tick().
    calls = i = 0;
    s = "";
    while ((i < 3 ? tick(1) : tick(0)) || (i == 3 && tick(1))) {
        s += i;
        i++;
    }
    check("?: and || in a while condition", ({ s, calls }), ({ "0123", 6 }));
    // Four tests reach the first tick(), with i from 1 to 4, and only i = 2 also calls tick(0),
    // whose 0 is then outweighed by the 1.
    calls = i = n = 0;
    do
        n += i;
    while (tick(++i) < 4 && (i != 2 || tick(0) || 1));
    check("do-while condition with side effects", ({ n, calls, i }), ({ 6, 5, 4 }));

    // Loop conditions whose variables change in the body.
    n = 3;
    cnt = 0;
    for (i = 0; i < n; i++) {
        if (i == 1)
            n = 6;
        cnt++;
    }
    check("i < n with n raised in the body", ({ cnt, i }), ({ 6, 6 }));
    cnt = 0;
    // i is 2, 5, 8 and 11 after the addition in the body, so the test fails at 12.
    for (i = 0; i < 10; i++) {
        i += 2;
        cnt++;
    }
    check("i < constant with i raised in the body", ({ cnt, i }), ({ 4, 12 }));
    i = 10;
    cnt = 0;
    // The body sees 9, 8, 7, 6, 5, then 1 and 0 after i was set to 2. The failing test still
    // lowers i to -1.
    while (i--) {
        if (i == 5)
            i = 2;
        cnt++;
    }
    check("while (i--) with i lowered in the body", ({ cnt, i }), ({ 7, -1 }));
    cnt = 0;
    f = 2.5;
    // The tested values are 2.5, 1.5 and 0.5. The last one ends the loop although it is not 0.0,
    // and f has already dropped to -0.5.
    while (f--)
        cnt++;
    check("while (f--) with a float", ({ cnt, f }), ({ 2, -0.5 }));
    cnt = 0;
    for (f = 0.5; f < 3; f++)
        cnt++;
    check("for over a float below a number", ({ cnt, f }), ({ 3, 3.5 }));
    s = "a";
    t = "aaa";
    cnt = 0;
    while (s < t) {
        s += "a";
        cnt++;
    }
    check("while over two string locals", ({ cnt, s }), ({ 2, "aaa" }));
    cnt = 0;
    // The third round sets j to 4 instead of counting; the step then moves both variables to 3.
    for (i = 0, j = 10; i < j; i++, j--)
        if (i == 2)
            j = 4;
        else
            cnt++;
    check("two variables in a for", ({ cnt, i, j }), ({ 2, 3, 3 }));

    // foreach changing its container and its variables.
    reset_eval_cost();
    a = ({ 1, 2, 3 });
    seen = ({ });
    // += gives a a new array while the loop stays with the one it started on, so three rounds run.
    // x is a copy, and changing it leaves the element alone.
    foreach (int x in a) {
        x *= 10;
        seen += ({ x });
        a += ({ x });
    }
    check("loop variable and array changed in the body", ({ seen, a }),
          ({ ({ 10, 20, 30 }), ({ 1, 2, 3, 10, 20, 30 }) }));
    m = ([ 1 : 10, 2 : 20 ]);
    n = 0;
    foreach (mixed key, mixed v in m) {
        m[key] = v * 2;
        v = -1;
        key = -1;
        n++;
    }
    check("mapping values changed in the body", ({ m, n }), ({ ([ 1 : 20, 2 : 40 ]), 2 }));
    n = 0;
    // The loop keeps the mapping it began with, so both values, 20 and 40, are still added after m
    // was replaced.
    foreach (mixed key, mixed v in m) {
        m = ([ ]);
        n += v;
    }
    check("mapping replaced in the body", ({ m, n }), ({ ([ ]), 60 }));
    s = "ab" + "c";
    seen = ({ });
    foreach (int c in s) {
        s[2] = 'z';
        s += "!";
        seen += ({ c });
    }
    check("string changed in the body: the loop keeps the old one", ({ seen, s }),
          ({ ({ 'a', 'b', 'c' }), "abz!!!" }));
    seen = ({ });
    for (k = 0; k < 1000; k++)
        foreach (gx in ({ 1, 2, 3 })) {
            foreach (gx, gy in ([ "k" : gx ]))
                if (gy == 2)
                    break;
            if (gx == "k" && gy == 2)
                break;
            if (!k)
                seen += ({ gy });
        }
    check("global loop variables, nested, with break", ({ seen, gx, gy, deep(42) }),
          ({ ({ 1 }), "k", 2, 42 }));
    calls = n = 0;
    foreach (mixed x in make(3))
        n++;
    check("foreach over a call: the call runs once", ({ n, calls }), ({ 3, 1 }));
    // Loops that never run their body must still clean up. Only make(0) counts calls, one per
    // round.
    calls = n = 0;
    for (i = 0; i < 3000; i++) {
        foreach (mixed x in make(0))
            n++;
        foreach (mixed x, mixed y in ([ ]))
            n++;
        foreach (int x in "")
            n++;
        foreach (mixed x in ({ }))
            foreach (int y in "never")
                n++;
    }
    check("3000 rounds over empty containers", ({ n, calls, deep(42) }), ({ 0, 3000, 42 }));

    // Recursion through loops.
    reset_eval_cost();
    check("permutations: recursion inside foreach inside for", perms("abc"),
          ({ "abc", "acb", "bac", "bca", "cab", "cba" }));
    check("24 permutations, all different", sizeof(unique_array(perms("abcd"), (: $1 :))), 24);
    // 1 lies at level 0, 2 and 5 at level 1, 3 and 6 at level 2, 4 at level 3, and 7 is missing.
    a = ({ 1, ({ 2, ({ 3, ({ 4 }) }), 5 }), ({ ({ 6 }) }) });
    check("return from recursion inside foreach",
          map(({ 1, 2, 3, 4, 5, 6, 7 }), (: depth_of($(a), $1, 0) :)), ({ 0, 1, 2, 3, 1, 2, -1 }));
    bad = ({ });
    for (i = 0; i < 2000; i++)
        if (depth_of(a, 4, 0) != 3)
            bad += ({ i });
    check("2000 returns from deep recursion", ({ bad, deep(42) }), ({ ({ }), 42 }));
    reset_eval_cost();
    check("recursion through foreach, while (i--) and switch",
          sum_tree(({ 1, 0, ([ "a" : ({ 2, 3 }), "b" : ([ 1 : 4 ]) ]), ({ 0, ({ 5 }) }) })), 15);
}
