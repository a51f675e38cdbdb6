// eval.c — a few checks of the evaluator through the whole chain: wrapping
// arithmetic, catch and throw, foreach, switch.
#include <check.h>

// Cases cover a single value, an inclusive range and the rest: 7 falls within 1..9, while 42
// matches nothing and reaches default.
string kind(mixed x) {
    switch (x) {
    case 0:
        return "zero";
    case 1..9:
        return "digit";
    default:
        return "other";
    }
}

// There is no default case, so an unmatched string such as "c" drops out of the switch to the
// return after it.
string word(string s) {
    switch (s) {
    case "a":
        return "letter a";
    case "bee":
        return "insect";
    }
    return "unknown";
}

void run() {
    int big = 2147483647, small = -2147483648, sum = 0;
    string keys = "";
    mapping m = ([ "x": 1, "y": 2 ]);

    check("add wraps", big + 1, small);
    // The full product 4294967294 keeps only its low 32 bits, which read as -2.
    check("multiply wraps", big * 2, -2);
    check("INT_MIN / -1", small / -1, small);
    check("INT_MIN % -1", small % -1, 0);
    // 33 mod 32 is 1, so this is 1 << 1.
    check("shift counts are taken mod 32", 1 << 33, 2);
    check("negative division truncates", -7 / 2, -3);

    check("catch of error()", catch (error("boom\n")), "*boom\n");
    check("catch of throw()", catch (throw(({ 1, "two" }))), ({ 1, "two" }));
    check("catch without error", catch (sum = 1), 0);
    // Depends on the check before it, whose catch really ran the assignment and left sum at 1,
    // making the divisor 0.
    check("runtime error text", catch (sum = 1 / (sum - 1)), "*Division by zero\n");

    sum = 0;
    foreach (int i in ({ 1, 2, 3, 4 }))
        sum += i;
    check("foreach over an array", sum, 10);
    foreach (string k, int v in m)
        keys += k + v;
    // Mapping order is not fixed, so the keys string may be "x1y2" or "y2x1"; splitting it into
    // characters and sorting makes both compare equal.
    check("foreach over a mapping", sort_array(explode(keys, ""), 1), ({ "1", "2", "x", "y" }));

    check("switch on 0", kind(0), "zero");
    check("switch on a range", kind(7), "digit");
    check("switch default", kind(42), "other");
    check("switch on a string", word("a"), "letter a");
    check("switch on another string", word("bee"), "insect");
    check("switch on a string without a case", word("c"), "unknown");
}
