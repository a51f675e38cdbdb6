// switch.c — integer switches (sparse, dense, ranges, negative keys),
// string switches (constant, built at run time, never shared, 0), default.
#include <check.h>

// The argument is mixed so that a float or a string can reach the switch. The outermost keys are
// the ends of the 32-bit range, where a lookup that subtracts one key from another would overflow.
// Both ends of a range belong to it: 10 and 20 are "teens", 9 and 21 are not.
string sparse(mixed x) {
    switch (x) {
    case -2147483648: return "min";
    case -5: return "minus five";
    case 0: return "zero";
    case 1000: return "thousand";
    case 2147483647: return "max";
    case 10..20: return "teens";
    case -100..-50: return "negative range";
    default: return "other";
    }
}

// Enough consecutive keys for a direct table.
int dense(int x) {
    // The gap at 11 must stay: it lies inside the table's bounds but has no case, so it has to
    // leave the switch and give -1.
    switch (x) {
    case 3: return 30;
    case 4: return 40;
    case 5: return 50;
    case 6: return 60;
    case 7: return 70;
    case 8: return 80;
    case 9: return 90;
    case 10: return 100;
    case 12: return 120;
    }
    return -1;
}

string word(mixed s) {
    switch (s) {
    // In a string switch the int 0 stands for no string and is distinct from the empty one. Any
    // other int is an error.
    case 0: return "zero";
    case "": return "empty";
    case "a": return "letter a";
    case "bee": return "insect";
    case "switch word": return "phrase";
    default: return "unknown";
    }
}

// No default: falls out of the switch.
string fallthrough(int x) {
    string r = "";
    // Case 1 has no break and runs on into case 2, so 1 gives "12.", while 4 matches nothing and
    // gives ".".
    switch (x) {
    case 1: r += "1";
    case 2: r += "2"; break;
    case 3: r += "3";
    }
    return r + ".";
}

void run() {
    mixed err, r;
    // The pieces are joined at run time to "zqwxvj", which equals no case label, so word must take
    // its default.
    string never = implode(({ "zq", "wx", "vj" }), "");

    check("sparse keys", map(({ -2147483648, -5, 0, 1000, 2147483647, 1, -6, 999 }), (: sparse :)),
          ({ "min", "minus five", "zero", "thousand", "max", "other", "other", "other" }));
    check("range bounds", map(({ 9, 10, 15, 20, 21, -101, -100, -75, -50, -49 }), (: sparse :)),
          ({ "other", "teens", "teens", "teens", "other", "other", "negative range",
             "negative range", "negative range", "other" }));
    check("dense table", map(({ 2, 3, 7, 10, 11, 12, 13, -2147483648 }), (: dense :)),
          ({ -1, 30, 70, 100, -1, 120, -1, -1 }));
    check("string cases", map(({ "a", "bee", "", 0, "switch word" }), (: word :)),
          ({ "letter a", "insect", "empty", "zero", "phrase" }));
    check("string built at run time", word("b" + "ee"), "insect");
    check("string never shared", word(never), "unknown");
    check("string case-sensitive", word("A"), "unknown");
    check("fall through", map(({ 1, 2, 3, 4 }), (: fallthrough :)), ({ "12.", "2.", "3.", "." }));

    // The type is checked before any case is tried, so even the default of sparse does not take
    // the float.
    check("int switch on a float", catch (r = sparse(1.5)),
          "*Bad argument 1 to switch\nExpected: int Got: 1.5.\n");
    check("int switch on a string", catch (r = sparse("x")),
          "*Bad argument 1 to switch\nExpected: int Got: \"x\".\n");
    check("string switch on an int", catch (r = word(1)),
          "*Bad argument 1 to switch\nExpected: string Got: 1.\n");
    check("string switch on an array", catch (r = word(({ }))),
          "*Bad argument 1 to switch\nExpected: string Got: ({ }).\n");
}
