// compile_combos.c — compiler features used together: an inheritance
// diamond with :: calls, pointers and initialisers in the parents; classes
// in containers and across objects; function values made in loops and
// nested; macros and #if inside code; switches with folded labels; folding
// against the same expression computed at run time; ranges on call results;
// prototypes of functions defined later.
#include <check.h>

#define DIAMOND "/obj/combo_diamond"
#define BASE 10
#define ADD(x, y) ((x) + (y))
#define SQ(x) ((x) * (x))
#define PREFIX "pre"
// Adjacent literals join, giving "alpha", so the macro can serve as a case label without a + in
// it.
#define KEY_A "al" "pha"
// Expands to two statements without braces, and the caller supplies the last semicolon. Starting
// from 1 it gives (1 + 1) * 2 = 4. After an unbraced if, only the addition would be conditional.
#define BUMP(v) v += 1; v *= 2
#define T10 1, 2, 3, 4, 5, 6, 7, 8, 9, 10
#define T50 T10, T10, T10, T10, T10
// Six times fifty elements, so 300. Every T10 adds up to 55, which makes the sum of this list 30 *
// 55 = 1650; the long literal check in run() relies on both numbers.
#define T300 T50, T50, T50, T50, T50, T50

// Instances pass between this object and the diamond in both directions, so these members have to
// agree with the pair that make_pair and pair_text use there.
class pair {
    int a;
    string b;
}

class point {
    int x, y;
    string *tags;
}

class segment {
    class point from, to;
    string name;
}

// Declared here, defined at the end of the file.
int later(int a);
varargs string later_va(string a, string b);
mixed *collect(mixed *rest...);

// Shared by the initialisers below and by run(), which raises it from 100 to 112 partway through.
// It must be set before gcond and gpick, whose conditions read it.
int gcount = 100;
int twice(int x) { return x * 2; }
// Reads gcount when called, not when initialised, so run() gets 1 + 112 = 113 from it after the
// global has changed.
function gfun = function(int n) { return n + gcount; };
int *gmapped = map(({ 1, 2, 3 }), (: twice($1) + 1 :));
// Calls later() through its prototype while globals are still being initialised, giving 40. The
// second key comes from a macro and its value from ADD, so the entry is "pre" : 3.
mapping gmap = ([ "k" : later(4), PREFIX : ADD(1, 2) ]);
mixed gcatch = catch (throw("t"));
// && yields its last operand rather than 1, so the result is 7.
int gcond = gcount > 50 ? (gcount && 7) : -1;
string gpick = ({ "a", "b" })[gcount > 50 ? 1 : 0];
function gpoint = (: $1 > 2 ? "big" : "small" :);
int gsize = sizeof(({ T300 }));

// The labels fold to -10, 20..29, 16, -3, -2, the lowest int, 2, -1 and 3. They must stay distinct
// after folding, because overlapping cases do not compile. 30 lies just past the range and gets
// "other".
string classify(mixed x) {
    switch (x) {
    case -BASE: return "minus base";
    case BASE * 2 .. BASE * 3 - 1: return "twenties";
    case 1 << 4: return "sixteen";
    case 7 / -2: return "minus three";
    case ~1: return "minus two";
    case 2147483647 + 1: return "wrapped";
    case 1 << 33: return "two";
    case -7 % 3: return "minus one";
    case ADD(1, 2): return "three";
    default: return "other";
    }
}

// Positive results come from BUMP and negative ones are set directly, so the number tells which
// label matched. "alpha" gives 4, from v = 1.
int word_code(string s) {
    int v = 1;
    switch (s) {
    case KEY_A: BUMP(v); break;
    // v is set to 10 before the macro runs, so the result is (10 + 1) * 2 = 22, distinct from the
    // 4 of the first label.
    case PREFIX "fix": v = 10; BUMP(v); break;
    case "con" + "cat": v = -1; break;
    case ("a" + "b") + "c": v = -2; break;
    case PREFIX: v = -3; break;
    // Two bumps take 1 to 4 and then to 10. Both statements of each expansion belong to this
    // label, since a case needs no braces.
    default: BUMP(v); BUMP(v);
    }
    return v;
}

// Every branch that is compiled in adds a different power of ten, so the total shows which ones
// were taken: 1 + 10 + 1000 + 20000 + 300000 = 321011.
int conditional() {
    int r = 1;
#if ADD(1, 2) == 3
    r += BASE;
#else
    r += 100;
#endif
#ifdef PREFIX
    r += 1000;
#endif
#if defined(NOPE) || SQ(3) != 9
    r = -1;
#elif BASE > 5
    r += 20000;
#endif
#undef SQ
#ifndef SQ
    r += 300000;
#endif
    return r;
}
// Restores the macro that conditional() removed. folding() and run() both use SQ further down and
// would not compile as intended without it.
#define SQ(x) ((x) * (x))

// Consecutive labels from a negative minimum: a direct table.
int dense_neg(int x) {
    switch (x) {
    case -2: return 1;
    case -1: return 2;
    case 0: return 3;
    case 1: return 4;
    // Reached by values just outside the table, such as -3 and 2, and by both int limits. 0 is
    // kept free for this case, so a wrong slot shows up as 1 to 4.
    default: return 0;
    }
}
// One label: a direct table of one slot.
int single(int x) { switch (x) { case 5: return 1; } return 0; }

// Enough labels and ranges for several steps of the binary search.
string big(int x) {
    // Every label returns one letter and a miss returns a dot, so run() can join the answers for a
    // whole list of inputs into one string. The labels include the highest int, and the ranges
    // differ in width.
    switch (x) {
    case -1000: return "a";
    case -500..-400: return "b";
    case -7: return "c";
    case 0: return "d";
    case 3: return "e";
    case 9..11: return "f";
    case 17: return "g";
    case 25: return "h";
    case 40..44: return "i";
    case 50: return "j";
    case 99: return "k";
    case 100: return "l";
    case 1000..2000: return "m";
    case 5000: return "n";
    case 6000: return "o";
    case 7000: return "p";
    case 8000..8001: return "q";
    case 2147483647: return "r";
    default: return ".";
    }
}
string bigs(string s) {
    switch (s) {
    case "a": return "1"; case "b": return "2"; case "c": return "3"; case "d": return "4";
    case "e": return "5"; case "f": return "6"; case "g": return "7"; case "h": return "8";
    case "i": return "9"; case "j": return "10"; case "k": return "11"; case "l": return "12";
    case "m": return "13"; case "n": return "14"; case "o": return "15"; case "p": return "16";
    case "q": return "17"; case "r": return "18"; case "s": return "19"; case "t": return "20";
    default: return ".";
    }
}
// Doubles its argument, so callers can index or slice a string that exists only as a call result.
// "abc" becomes "abcabc", and [<4..<2] of that is "cab".
string echo(string s) { return s + s; }
// The name before each colon is the member and the one after it the parameter. tags is not given
// and therefore reads as 0.
class point make_point(int x, int y) { return new(class point, x: x, y: y); }

// The same expression folded by the compiler and computed at run time.
void same(string name, mixed folded, mixed computed, string want) {
    check("folded and computed: " + name,
          ({ sprintf("%O", folded), sprintf("%O", computed) }), ({ want, want }));
}

void folding() {
    // The operands sit in variables so that the second argument of each same() call is worked out
    // at run time, while the literals in the first can be folded.
    int big = 2147483647, one = 1, two = 2, m1 = -1, m2 = -2, seven = 7, m7 = -7;
    // The lowest int is built by subtraction, because 2147483648 without its sign does not fit in
    // a 32-bit int.
    int eight = 8, s31 = 31, s33 = 33, mn = -2147483647 - one, zero = 0;
    float fbig = 16777216.0, fone = 1.0, half = 0.5, three = 3.0;
    // Conversion to int drops the fraction towards zero, so -1.5 becomes -1 and not -2.
    int truncated = 1.5, neg_truncated = -1.5;
    // The int 3 is stored as a float, which the later division by 2 shows: it gives 1.5, where int
    // division would give 1.
    float widened = 3;

    same("add wraps", 2147483647 + 1, big + one, "-2147483648");
    same("multiply wraps", 2147483647 * 2, big * two, "-2");
    same("subtract wraps", (-2147483647 - 1) - 1, mn - one, "2147483647");
    same("negating the minimum", -(-2147483647 - 1), -mn, "-2147483648");
    // The true quotient, 2147483648, does not fit and wraps back to the minimum. A plain machine
    // division traps on this pair on some processors, so it needs its own check, as does the
    // remainder below.
    same("minimum divided by -1", (-2147483647 - 1) / -1, mn / m1, "-2147483648");
    same("minimum modulo -1", (-2147483647 - 1) % -1, mn % m1, "0");
    // Quotients are cut towards zero and the remainder takes the sign of the left operand: 7 / -2
    // is -3 with 1 left over, and -7 / 2 is -3 with -1 left over.
    same("division by a negative", ({ 7 / -2, -7 / 2, 7 % -2, -7 % 2 }),
         ({ seven / m2, m7 / two, seven % m2, m7 % two }), "({ /* sizeof() == 4 */\n  -3,\n  -3,\n  1,\n  -1\n})");
    // The shift count counts modulo 32, so 33 shifts by 1 and gives 2. By the same rule the -1
    // below shifts by 31 and gives the lowest int.
    same("shift by 33", 1 << 33, one << s33, "2");
    same("shift by -1", 1 << -1, one << m1, "-2147483648");
    same("shift into the sign", 1 << 31, one << s31, "-2147483648");
    // The right shift copies the sign bit, so -8 >> 1 is -4 and a negative number shifted by 31
    // ends at -1 rather than 1.
    same("arithmetic right shift", ({ -8 >> 1, -1 >> 31, (-2147483647 - 1) >> 31 }),
         ({ -eight >> one, m1 >> s31, mn >> s31 }), "({ /* sizeof() == 3 */\n  -4,\n  -1,\n  -1\n})");
    same("left shift of a negative", -1 << 4, m1 << (eight / 2), "-16");
    same("complement and not", ({ ~0, ~-1, !0, !7 }), ({ ~zero, ~m1, !zero, !seven }),
         "({ /* sizeof() == 4 */\n  -1,\n  0,\n  1,\n  0\n})");
    // Groups as ((1 + (2 * 3)) << 1) | 1, that is 14 | 1 = 15.
    same("precedence", 1 + 2 * 3 << 1 | 1, one + two * 3 << one | one, "15");
    // The space between the signs matters: written together they would be read as a decrement.
    same("minus minus", 1 - -1, one - m1, "2");
    same("macro arithmetic", SQ(ADD(1, 2)) - BASE, SQ(ADD(one, two)) - BASE, "-1");
    same("int and float", 1 + 0.5, one + half, "1.5");
    same("float division", 10 / 4.0, (one * 10) / (fone * 4), "2.5");
    // 16777216 is 2 to the 24th, where single precision floats stop holding every whole number.
    // Adding 1.0 twice, left to right, is lost both times; double precision would give 16777218.0.
    check("single precision when folded", sprintf("%.1f", 16777216.0 + 1.0 + 1.0), "16777216.0");
    check("single precision at run time", sprintf("%.1f", fbig + fone + fone), "16777216.0");
    // Joining a float to a string writes six decimals, unlike the 1.5 that %O prints for the float
    // itself.
    same("string of a float", "" + 1.5, "" + (half * three), "\"1.500000\"");
    same("adjacent literals and +", "a" "b" + "c" + PREFIX, "a" + "b" + ("c" + PREFIX), "\"abcpre\"");
    check("float initialisers converted", ({ truncated, neg_truncated, widened / 2 }), ({ 1, -1, 1.5 }));
}

// The checks build on each other and must keep their order: the setters on d last, cp, p and pts
// are changed and read again, gcount grows, and i carries values from one check to a later one.
void run() {
    object d;
    class pair cp;
    class point p, *pts;
    class segment seg;
    mapping m;
    function f, g, *fs = ({ });
    int i, sum;
    string tb;
    string *ab;

    // --- the diamond ---
    d = load_object(DIAMOND);
    check("initialisers run in inherit order", ({ d->query_dz(), d->query_lx(), d->query_ry(), d->query_rsq() }),
          ({ 14, 6, 5, 9 }));
    check("create through both sides, own copy", d->query_created(), ({ "init", "root", "right", "diamond" }));
    check("create through both sides, left copy", d->left_created(), ({ "init", "root", "left" }));
    check("override calling an inherited override", d->who(), "diamond<left/root>");
    check("parent's call reaches the override", ({ d->call_who(), d->right_who() }),
          ({ "diamond<left/root>", "diamond<left/root>" }));
    check("parent's pointer reaches the override", evaluate(d->who_ptr()), "diamond<left/root>");
    check("functional with an inherited call", evaluate(d->left_who_ptr(), "!"), "left/root!");
    check("anonymous function with an inherited call", evaluate(d->anon_super(), ">"), ">left");
    check("the later inherit's function wins", d->side(), "right");
    check("each side's variables", d->rxs(), ({ 3, 3, 3, 3 }));
    // The left parent has its own copy of the root's variables. Setting it to 7 leaves the other
    // three readings alone, and setting 20 then changes those three but not the left one.
    d->set_left_rx(7);
    d->set_rx(20);
    check("each side's variables after setting", d->rxs(), ({ 7, 20, 20, 20 }));
    check("anonymous function of each side", ({ evaluate(d->left_adder(), 1), evaluate(d->adder(), 1) }),
          ({ 8, 21 }));
    check("variable pointer of each side", ({ evaluate(d->left_rx_ptr()), evaluate(d->rx_ptr()) }), ({ 7, 20 }));
    check("initialised functional of each side", ({ d->left_rfp(1), d->eval_rfp(1) }), ({ 71, 201 }));
    check("static and private through call_other", ({ d->s_fn(), d->p_fn() }), ({ 0, 0 }));
    check("static and private through the object", ({ d->use_s(), d->use_p(), d->local_static() }),
          ({ 11, 12, 22 }));
    check("nomask and varargs through call_other", ({ d->fixed(), d->va(4), d->va(4, 2) }), ({ 13, 40, 42 }));
    // The bound arguments come first and the evaluated one is appended, so this is d->va(5).
    check("call_other pointer to a varargs function", evaluate((: call_other, d, "va" :), 5), 50);
    // $(d) is fixed when the functional is made, while $1 is each name in turn. The answer is the
    // file that defines the function, and 0 for the static s_fn.
    check("function_exists in the diamond",
          map(({ "who", "side", "query_rx", "make_pair", "s_fn" }), (: function_exists($1, $(d)) :)),
          ({ "/obj/combo_diamond", "/obj/combo_right", "/obj/combo_root", "/obj/combo_left", 0 }));
    check("inherited class with a class member", d->wrapped(), 6);
    // catch gives 0 when nothing was raised. The assignment inside it still takes effect, so the
    // next check can read i.
    check("class declared before inheriting one with class members",
          catch (i = load_object("/obj/combo_classfirst")->deep()), 0);
    check("... its result", i, 17);

    // --- classes ---
    cp = d->make_pair(4, "x");
    check("class made in another object", ({ cp->a, cp->b, d->pair_text(cp) }), ({ 4, "x", "x4" }));
    // Classes are passed by reference, so the diamond sees this change without being handed a new
    // instance.
    cp->a = 9;
    check("class changed here, read there", d->pair_text(cp), "x9");
    check("class made here, read there", d->pair_text(new(class pair, a: 1, b: "y")), "y1");

    p = new(class point, y: 2, x: 1, y: 3);
    check("initialisers by name, the later one wins", ({ p->x, p->y, p->tags, sizeof(p), classp(p) }),
          ({ 1, 3, 0, 3, 1 }));
    p->tags = ({ "a" });
    p->tags += ({ "b" });
    p->x += 10;
    p->y++;
    check("member lvalues", ({ p->x, p->y, p->tags }), ({ 11, 4, ({ "a", "b" }) }));
    // pts[0] is p itself, not a copy. That is why writing "z" through the array shows up in
    // p->tags below.
    pts = ({ p, new(class point, x: 5) });
    pts[1]->y = 6;
    pts[0]->tags[0] = "z";
    check("members of classes in an array", ({ pts[1]->x, pts[1]->y, p->tags[0] }), ({ 5, 6, "z" }));
    seg = new(class segment, from: p, to: pts[1], name: "s");
    // seg->to and pts[1] are the same instance, so tripling 5 gives 15 through either path.
    seg->to->x *= 3;
    check("a member that is a class", ({ seg->from->x, seg->to->x, pts[1]->x, seg->name }), ({ 11, 15, 15, "s" }));
    m = ([ "p" : p, "list" : pts ]);
    // Mapping values are mixed; the casts tell the compiler which class the member names belong
    // to.
    check("classes in a mapping", ({ ((class point)m["p"])->y, ((class point *)m["list"])[1]->y }), ({ 4, 6 }));
    sum = 0;
    foreach (class point q in pts)
        sum += q->x;
    check("foreach over classes", sum, 26);
    check("member of a call's result", make_point(8, 9)->y + make_point(1, 2)->x, 10);
    check("members through a functional", map(pts, (: ((class point)$1)->x :)), ({ 11, 15 }));

    // --- function values ---
    for (i = 0; i < 3; i++)
        fs += ({ (: $(i) * 10 + $1 :) });
    check("functionals made in a loop", map(fs, (: evaluate($1, 5) :)), ({ 5, 15, 25 }));
    fs = ({ });
    foreach (string w in ({ "a", "b" }))
        fs += ({ (: $(w) + $1 :), function(string s) { return s + "?"; } });
    check("function values made in a foreach", map(fs, (: evaluate($1, "!") :)), ({ "a!", "!?", "b!", "!?" }));
    // $(a) takes the argument's value while the outer function runs, so the functional still works
    // after it has returned: 3 * 100 + 4 = 304.
    f = function(int a) { return (: $(a) * 100 + $1 :); };
    g = evaluate(f, 3);
    check("functional made by an anonymous function", ({ evaluate(g, 4), evaluate(evaluate(f, 5), 6) }),
          ({ 304, 506 }));
    f = function(int a) { return function(int b) { return b * 2 + gcount; }; };
    check("nested anonymous functions", evaluate(evaluate(f, 1), 4), 108);
    f = function(int n) { return map(({ 1, 2, 3 }), (: $1 * $(n) :)); };
    check("functional inside an anonymous function", evaluate(f, 2), ({ 2, 4, 6 }));
    f = function(int n) {
        int acc, k;
        for (k = 1; k <= n; k++)
            acc += twice(k);
        // Adds 2 + 4 + 6 = 12, taking gcount from 100 to 112. The nested function check above
        // needs the old value, while the gfun check and the one using $2 * gcount need the new
        // one.
        gcount += acc;
        return acc;
    };
    check("anonymous function with locals, calls and globals", ({ evaluate(f, 3), gcount }), ({ 12, 112 }));
    check("initialised anonymous function and functional", ({ evaluate(gfun, 1), gmapped, gmap }),
          ({ 113, ({ 3, 5, 7 }), ([ "k" : 40, "pre" : 3 ]) }));
    f = function(int *xs) {
        int r;
        foreach (int x in xs) {
            switch (x) {
            // Continues the foreach, not the switch, so the 1000 after the switch is skipped. For
            // 0, 3, 9, 0, 5 the sum is 1003 + 1100 + 1005 = 3108.
            case 0: continue;
            case 1..5: r += x; break;
            default: r += 100;
            }
            r += 1000;
        }
        return r;
    };
    check("continue from a switch in a foreach in an anonymous function", evaluate(f, ({ 0, 3, 9, 0, 5 })), 3108);
    f = function(mixed *rows) {
        foreach (mixed *row in rows)
            foreach (int e in row)
                switch (e) {
                // Returns from inside a switch and two running loops, so all three have to be left
                // properly.
                case 7: return "found " + e;
                }
        return "none";
    };
    check("return from a switch in nested foreach", ({ evaluate(f, ({ ({ 1 }), ({ 2, 7, 3 }) })),
                                                       evaluate(f, ({ ({ 1 }) })) }), ({ "found 7", "none" }));
    check("efun pointers with bound arguments",
          ({ evaluate((: explode, "a,b,c" :), ","), evaluate((: implode, ({ "x", "y" }) :), "-"),
             evaluate((: replace_string, "a.b.c", "." :), "/"), evaluate((: sizeof, ({ 1, 2, 3 }) :)) }),
          ({ ({ "a", "b", "c" }), "x-y", "a/b/c", 3 }));
    check("efun pointer over mixed values", map(({ ({ 1 }), "abc", ([ 1 : 2, 3 : 4 ]) }), (: sizeof :)), ({ 1, 3, 2 }));
    // i is still 3 from the loop that made the functionals, so the result is 1 + 2 * 112 + 3 =
    // 228.
    check("functional with globals and captures", evaluate((: $1 + $2 * gcount + $(i) :), 1, 2), 228);
    check("pointers to prototyped functions",
          ({ evaluate((: later :), 2), evaluate((: later_va :), "x"), evaluate((: later_va, "x" :), "y") }),
          ({ 20, "x:none", "x:y" }));
    check("varargs collector through a pointer", ({ evaluate((: collect, 1, 2 :), 3), evaluate((: collect, 1, 2 :)) }),
          ({ ({ 1, 2, 3 }), ({ 1, 2 }) }));
    check("varargs collector through call_other", ({ this_object()->collect(), this_object()->collect(1, ({ 2 })) }),
          ({ ({ }), ({ 1, ({ 2 }) }) }));
    check("spread arguments", ({ collect(({ 1, 2 })..., 3), ({ 0, ({ 1, 2 })... }), later_va(({ "p", "q" })...) }),
          ({ ({ 1, 2, 3 }), ({ 0, 1, 2 }), "p:q" }));
    check("prototyped calls before the definition", ({ later(3), later_va("s"), this_object()->later(1) }),
          ({ 30, "s:none", 10 }));

    // --- preprocessor in code ---
    i = 1;
    BUMP(i);
    check("macro of two statements", i, 4);
    check("#if, #elif and #undef inside a function", conditional(), 321011);
    check("string switch on macro and folded labels",
          map(({ "alpha", "prefix", "concat", "abc", "pre", "x", PREFIX + "fix" }), (: word_code :)),
          ({ 4, 22, -1, -2, -3, 10, 22 }));
    check("int switch on macro and folded labels",
          map(({ -10, 20, 29, 30, 16, -3, -2, -2147483647 - 1, 2, -1, 3, 0 }), (: classify :)),
          ({ "minus base", "twenties", "twenties", "other", "sixteen", "minus three", "minus two",
             "wrapped", "two", "minus one", "three", "other" }));
    check("macro arguments with commas and calls", ({ ADD(twice(1), ADD(2, 3)), ADD("a,", "b") }), ({ 7, "a,b" }));
    i = 3;
    // Expands to ((i++) * (i++)), so the increment happens twice: 3 * 4 = 12 and i ends at 5.
    sum = SQ(i++);
    check("macro argument evaluated twice", ({ sum, i }), ({ 12, 5 }));
    // Quotes and backslashes are taken literally up to the terminator, and every line keeps its
    // newline. The @@ form below makes an array instead, one element per line without newlines.
    tb = @END
one "two"
  back\slash
END;
    ab = @@LIST
first
second line
LIST;
    check("text block", tb, "one \"two\"\n  back\\slash\n");
    check("array block", ab, ({ "first", "second line" }));
    check("text block in an expression", sizeof(@END
ab
END + PREFIX), 6);

    // --- ranges on results of calls ---
    check("ranges of call results",
          ({ upper_case("abcdef")[<3..], implode(({ "ab", "cd", "ef" }), "")[1..<2], echo("abc")[<4..<2],
             echo("a")[<3..], (PREFIX "fix")[1..<2] }),
          ({ "DEF", "bcde", "cab", "aa", "refi" }));
    i = 1;
    check("indexes of call results",
          ({ echo("ab")[<1], explode("a b c d", " ")[1..<2], ({ 1, 2, 3, 4 })[<2..], ({ 10, 20, 30 })[<1],
             ({ 10, 20, 30 })[<i], make_point(1, 2)->tags }),
          ({ 'b', ({ "b", "c" }), ({ 3, 4 }), 30, 30, 0 }));

    // --- initialisers, long literals, branches among pushes, loop tests, switch tables ---
    check("initialisers with catch and conditionals", ({ gcatch, gcond, gpick, evaluate(gpoint, 3), gsize }),
          ({ "t", 7, "b", "big", 300 }));
    {
        int a = 1, b = 0, c = 2;
        // A variable stands between the two constant runs, giving 300 + 1 + 10 = 311 elements.
        int *nums = ({ T300, a, T10 });
        float fl = 0.5;
        string s = "a";

        sum = 0;
        foreach (int e in nums)
            sum += e;
        check("long literal from macros", ({ sizeof(nums), sum }), ({ 311, 1650 + 1 + 55 }));
        // The conditionals sit between plain values, so whichever branch is taken must leave
        // exactly one value in its place. && and || yield the deciding operand, here 4 and 6.
        check("branches among pushes", ({ a, b ? 1 : 2, 3, c && 4, 5, b || 6, a ? "x" : "y", c }),
              ({ 1, 2, 3, 4, 5, 6, "x", 2 }));
        while (fl < 3)
            fl += 1;
        check("loop test of a float local", fl, 3.5);
        i = 0;
        // A string sorts before a longer one that starts with it, so the loop appends three times
        // and stops once both are equal.
        while (s < "aaaa") {
            s += "a";
            i++;
        }
        check("loop test of string locals", ({ s, i }), ({ "aaaa", 3 }));
    }
    // The int limits are tried because subtracting the table's minimum can overflow: 2147483647 -
    // -2 does not fit in an int and must not land on a slot.
    check("direct table from a negative minimum",
          map(({ -3, -2, 1, 2, 2147483647, -2147483647 - 1 }), (: dense_neg :)), ({ 0, 1, 4, 0, 0, 0 }));
    check("direct table of one slot", map(({ 4, 5, 6, 2147483647, -2147483647 - 1 }), (: single :)),
          ({ 0, 1, 0, 0, 0 }));
    // Ranges are tried at their ends and just outside them, for example -501, -500, -400 and -399
    // giving ".bb.".
    check("int switch of many labels and ranges",
          implode(map(({ -1001, -1000, -999, -501, -500, -450, -400, -399, -7, -1, 0, 3, 8, 9, 10, 11, 12, 17,
                         25, 39, 40, 44, 45, 50, 99, 100, 101, 999, 1000, 1500, 2000, 2001, 5000, 6000, 7000,
                         7999, 8000, 8001, 8002, 2147483647, 2147483646 }), (: big :)), ""),
          ".a..bbb.c.de.fff.gh.ii.jkl..mmm.nop.qq.r.");
    check("string switch of many labels",
          implode(map(explode("a b c d e f g h i j k l m n o p q r s t u", " "), (: bigs :)), ","),
          "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,.");
    check("file macros in code", ({ __FILE__, __DIR__ + "x" }), ({ "/t/compile_combos.c", "/t/x" }));

    folding();
}

int later(int a) { return a * 10; }
// An omitted b arrives as 0, which selects "none".
varargs string later_va(string a, string b) { return a + ":" + (b ? b : "none"); }
mixed *collect(mixed *rest...) { return rest; }
