// foreach.c — foreach over arrays, mappings and strings, changes to the
// container during the loop, global loop variables and the type errors.
#include <check.h>

string gkey;
mixed gval;

void run() {
    mixed *a = ({ 1, "two", 3.0 }), *seen = ({ }), err;
    mapping m = ([ 1 : "one", 2 : "two", 3 : "three" ]);
    // The second character has its high bit set: it must come out of the loop as 255, not as a
    // negative number.
    string s = "a\xff", big;
    int n;

    foreach (mixed x in a)
        seen += ({ x });
    check("array elements in order", seen, a);
    seen = ({ });
    foreach (mixed x in a) {
        // This only points the variable at another array; the loop goes on over the one it started
        // with, so three elements are still seen.
        a = ({ });
        seen += ({ x });
    }
    check("array replaced in the body: loop keeps the old one", seen, ({ 1, "two", 3.0 }));
    seen = ({ });
    a = ({ 1, 2, 3 });
    foreach (int x in a) {
        // Here the array is written in place. The first pass stores 9 before the third element is
        // fetched, so the loop delivers 9 instead of 3.
        a[2] = 9;
        seen += ({ x });
    }
    check("array element changed in the body is seen", seen, ({ 1, 2, 9 }));
    foreach (mixed x in ({ }))
        n++;
    check("empty array runs no body", n, 0);

    seen = ({ });
    foreach (int c in s)
        seen += ({ c });
    check("string characters as codes", seen, ({ 'a', 255 }));
    foreach (int c in "")
        n++;
    check("empty string runs no body", n, 0);

    seen = ({ });
    foreach (mixed k, mixed v in m)
        seen += ({ ({ k, v }) });
    // The expected pairs are built from keys(m) itself, so no particular order is assumed. $(m)
    // captures the mapping because a functional cannot use the local variable directly.
    check("mapping pairs in keys() order", seen,
          map(keys(m), (: ({ $1, $(m)[$1] }) :)));
    seen = ({ });
    foreach (mixed k in m)
        seen += ({ k });
    check("mapping keys only", seen, keys(m));

    seen = ({ });
    foreach (mixed k, mixed v in m) {
        // The first pass already holds its value when all three keys go, so only the two later
        // passes find nothing: the flags come out as 0, 1, 1 whichever key is visited first.
        map_delete(m, 1);
        map_delete(m, 2);
        map_delete(m, 3);
        seen += ({ ({ k, v, undefinedp(v) }) });
    }
    check("deleted keys are still visited, as undefined",
          map(seen, (: $1[1] == 0 ? 1 : 0 :)), ({ 0, 1, 1 }));
    check("the deleted keys' values are undefined", sizeof(filter(seen, (: $1[2] :))), 2);
    m = ([ 1 : 1 ]);
    n = 0;
    foreach (mixed k, mixed v in m) {
        // The first pass adds key 101. If the loop picked up new keys it would go on to 201 and
        // beyond, so n would exceed 1.
        m[k + 100] = 1;
        n++;
    }
    check("keys added in the body are not visited", n, 1);

    m = ([ "k" : "v" ]);
    // The loop variable may be a global, and it keeps the last key after the loop. A single entry
    // makes that key predictable.
    foreach (gkey, mixed v in m)
        gval = v;
    check("global key variable, local value", ({ gkey, gval }), ({ "k", "v" }));
    // Cleared so that the "v" left by the previous loop cannot satisfy the next check.
    gval = 0;
    foreach (mixed k, gval in m)
        gkey = k + "!";
    check("local key variable, global value", ({ gkey, gval }), ({ "k!", "v" }));

    // More than 65535 characters.
    big = " ";
    // Doubling from one character passes 65536, which is still below 70000, so one more round
    // gives 131072.
    while (sizeof(big) < 70000)
        big += big;
    n = 0;
    // The comparison adds 1 for each space, so the total verifies the characters as well as the
    // number of passes.
    foreach (int c in big)
        n += c == ' ';
    check("131072 characters", n, 131072);

    // A loop that runs out leaves nothing on the stack: an enclosing
    // foreach goes on, and a loop run many times never overflows it.
    seen = ({ });
    foreach (mixed *b in ({ ({ 1, 2 }), ({ }), ({ 3 }) }))
        foreach (int x in b)
            seen += ({ x });
    check("nested foreach over arrays", seen, ({ 1, 2, 3 }));
    seen = ({ });
    // Each code is tagged with its key: 1 * 1000 + 97 for "a" and 2 * 1000 + 98 for "b". The
    // result is sorted before comparing because the mapping's order is not assumed.
    foreach (mixed k, mixed v in ([ 1 : "a", 2 : "b" ]))
        foreach (int c in v)
            seen += ({ k * 1000 + c });
    check("foreach over a string inside one over a mapping", sort_array(seen, 1), ({ 1097, 2098 }));
    n = 0;
    // Every round runs a mapping loop and an array loop to their ends, adding 1 to n.
    for (int i = 0; i < 2000; i++)
        foreach (mixed k, mixed v in ([ i : 1 ]))
            foreach (int x in ({ v }))
                n += x;
    check("2000 loops that run out", n, 2000);

    err = 1.5;
    check("foreach over a float", catch { foreach (mixed x in err) n++; },
          "*Bad argument 2 to foreach\nExpected: array Got: 1.5.\n");
    // Two loop variables require a mapping, and the type is checked even though this array is
    // empty and would give no pass.
    err = ({ });
    check("two variables over an array", catch { foreach (mixed k, mixed v in err) n++; },
          "*Bad argument 2 to foreach\nExpected: mapping Got: ({ }).\n");
}
