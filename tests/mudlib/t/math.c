// math.c — the maths efuns and their domain errors, to_int and to_float
// with their saturation, and random's range.
#include <check.h>

// Copies the ints in order, so the first one becomes byte 0, which to_int() takes as the highest.
// For example ({ 1, 2, 3, 4 }) reads back as 0x01020304.
buffer bytes(int *b) {
    buffer buf = allocate_buffer(sizeof(b));
    for (int i = 0; i < sizeof(b); i++)
        buf[i] = b[i];
    return buf;
}

// The calls run while the array literals are being built, before the first check. An error raised
// in the first table would therefore end the test, so calls that should fail belong in the second
// one, where each has its own catch. "%g" keeps six significant digits, which is why 1.41421 is
// enough for sqrt(2.0).
void maths() {
    // ({ name, result, wanted }); floats compare by their "%g" text
    mixed *table = ({
        ({ "sin(0)", sin(0.0), 0.0 }), ({ "sin(pi/2)", sin(1.5707963), 1.0 }),
        ({ "cos(0)", cos(0.0), 1.0 }), ({ "cos(pi)", cos(3.14159265), -1.0 }),
        ({ "tan(0)", tan(0.0), 0.0 }), ({ "tan(1)", tan(1.0), 1.55741 }),
        ({ "asin(1)", asin(1.0), 1.5708 }), ({ "asin(-1)", asin(-1.0), -1.5708 }),
        ({ "acos(1)", acos(1.0), 0.0 }), ({ "acos(-1)", acos(-1.0), 3.14159 }),
        ({ "atan(1)", atan(1.0), 0.785398 }),
        ({ "sqrt(16)", sqrt(16.0), 4.0 }), ({ "sqrt(2)", sqrt(2.0), 1.41421 }),
        ({ "sqrt(0)", sqrt(0.0), 0.0 }),
        ({ "log(1)", log(1.0), 0.0 }), ({ "log(e)", log(2.7182818), 1.0 }),
        ({ "exp(0)", exp(0.0), 1.0 }), ({ "exp(1)", exp(1.0), 2.71828 }),
        ({ "pow(2, 10)", pow(2.0, 10.0), 1024.0 }), ({ "pow(2, -1)", pow(2.0, -1.0), 0.5 }),
        ({ "pow(9, 0.5)", pow(9.0, 0.5), 3.0 }),
        ({ "floor(2.5)", floor(2.5), 2.0 }), ({ "floor(-2.5)", floor(-2.5), -3.0 }),
        ({ "ceil(2.1)", ceil(2.1), 3.0 }), ({ "ceil(-2.5)", ceil(-2.5), -2.0 }),
        // results are single precision
        ({ "sqrt(2) stored as a float", sprintf("%.10f", sqrt(2.0)), "1.4142135382" }),
        ({ "exp(100) overflows a float", sprintf("%f", exp(100.0)), "inf" }),
    });
    // Being mixed, it leaves the type of the argument to the efun's own test at run time, and that
    // error is what the last two rows of the second table want.
    mixed one = 1;

    foreach (mixed *c in table) {
        check(c[0], c[1], c[2]);
        // The last two rows hold sprintf() output, so a string is accepted as well as a float.
        check(c[0] + " is a float", floatp(c[1]) || stringp(c[1]), 1);
    }

    // The variable is used again with another row shape: the caught error, then the wanted text.
    // The limits themselves are legal for asin, acos and sqrt, as the first table shows with 1.0,
    // -1.0 and 0.0, while log refuses 0.0 too.
    table = ({
        ({ catch (asin(-1.5)), "*math: asin(x) with (x < -1.0)\n" }),
        ({ catch (asin(1.01)), "*math: asin(x) with (x > 1.0)\n" }),
        ({ catch (acos(-1.01)), "*math: acos(x) with (x < -1.0)\n" }),
        ({ catch (acos(1.5)), "*math: acos(x) with (x > 1.0)\n" }),
        ({ catch (sqrt(-1.0)), "*math: sqrt(x) with (x < 0.0)\n" }),
        ({ catch (sqrt(-0.0001)), "*math: sqrt(x) with (x < 0.0)\n" }),
        ({ catch (log(0.0)), "*math: log(x) with (x <= 0.0)\n" }),
        ({ catch (log(-1.0)), "*math: log(x) with (x <= 0.0)\n" }),
        ({ catch (sin(one)), "*Bad argument 1 to sin()\nExpected: float Got: 1.\n" }),
        ({ catch (pow(2.0, one)), "*Bad argument 2 to pow()\nExpected: float Got: 1.\n" }),
    });
    // The wanted text also names the check, with its newlines turned into blanks so that the name
    // stays on one line.
    foreach (mixed *e in table)
        check("maths error " + replace_string(e[1], "\n", " "), e[0], e[1]);
}

// Texts and floats leave the int range in different ways. A text stops at the nearer limit, so
// "2147483648" gives 2147483647, but a float out of range gives -2147483648 on either side, as do
// NaN and infinity. 2147483520.0 is the largest single precision float below 2 to the power 31, so
// it is the last one to convert exactly. A buffer needs at least four bytes, or the result is 0;
// bytes after the fourth are ignored.
void conversions() {
    // NaN comes from reading a text, as the maths efuns raise errors for arguments outside their
    // domain. Infinity is made in the table by letting exp() overflow.
    float nan = to_float("nan");
    // ({ name, result, wanted })
    mixed *table = ({
        ({ "to_int of an int", to_int(5), 5 }),
        ({ "to_int of 12abc", to_int("12abc"), 12 }),
        ({ "to_int of abc", to_int("abc"), 0 }),
        ({ "to_int of the empty text", to_int(""), 0 }),
        ({ "to_int skips white space and reads a sign", to_int("  \t-42"), -42 }),
        ({ "to_int of +7", to_int("+7"), 7 }),
        ({ "to_int reads base 10", to_int("0x1A"), 0 }),
        ({ "to_int of a leading zero", to_int("010"), 10 }),
        ({ "to_int of 3.9 text", to_int("3.9"), 3 }),
        ({ "to_int of the largest int", to_int("2147483647"), 2147483647 }),
        ({ "to_int of the smallest int", to_int("-2147483648"), -2147483648 }),
        ({ "to_int of a text above the range", to_int("2147483648"), 2147483647 }),
        ({ "to_int of a text below the range", to_int("-2147483649"), -2147483648 }),
        ({ "to_int of a text far above the range", to_int("99999999999999999999999"), 2147483647 }),
        ({ "to_int of a text far below the range", to_int("-99999999999999999999999"), -2147483648 }),
        ({ "to_int(-2.7)", to_int(-2.7), -2 }),
        ({ "to_int(2.7)", to_int(2.7), 2 }),
        ({ "to_int(-0.5)", to_int(-0.5), 0 }),
        ({ "to_int of a large float", to_int(2147483520.0), 2147483520 }),
        ({ "to_int(-2147483648.0)", to_int(-2147483648.0), -2147483648 }),
        ({ "to_int(2147483648.0)", to_int(2147483648.0), -2147483648 }),
        ({ "to_int(3.0e9)", to_int(3000000000.0), -2147483648 }),
        ({ "to_int(-3.0e9)", to_int(-3000000000.0), -2147483648 }),
        ({ "to_int of NaN", to_int(nan), -2147483648 }),
        ({ "to_int of infinity", to_int(exp(100.0)), -2147483648 }),
        ({ "to_int of a 4-byte buffer", to_int(bytes(({ 1, 2, 3, 4 }))), 0x01020304 }),
        ({ "to_int of a buffer is big-endian and signed", to_int(bytes(({ 255, 255, 255, 254 }))), -2 }),
        ({ "to_int of a longer buffer reads 4 bytes", to_int(bytes(({ 0, 0, 1, 0, 9 }))), 256 }),
        ({ "to_int of a 3-byte buffer", to_int(bytes(({ 1, 2, 3 }))), 0 }),
        ({ "to_int of an empty buffer", to_int(allocate_buffer(0)), 0 }),
        ({ "to_float of an int", to_float(3), 3.0 }),
        ({ "to_float of the smallest int", to_float(-2147483648), -2147483648.0 }),
        ({ "to_float of a float", to_float(1.5), 1.5 }),
        ({ "to_float of 2.5x", to_float("2.5x"), 2.5 }),
        ({ "to_float of x", to_float("x"), 0.0 }),
        ({ "to_float of the empty text", to_float(""), 0.0 }),
        ({ "to_float of an exponent", to_float("  -1e3"), -1000.0 }),
        ({ "to_float of an int text", to_float("42"), 42.0 }),
        ({ "to_float of a text is single precision", sprintf("%.10f", to_float("0.1")), "0.1000000015" }),
    });
    // Mixed for the same reason as in maths(): the array has to reach to_int() at run time to
    // raise the error.
    mixed bad = ({ });

    foreach (mixed *c in table)
        check(c[0], c[1], c[2]);
    // Values alone could agree while the type is wrong, so the type is tested apart, also for a
    // text that holds no number.
    check("to_float gives floats", ({ floatp(to_float(3)), floatp(to_float("x")), floatp(to_float("1")) }),
          ({ 1, 1, 1 }));
    check("to_int of an array", catch (to_int(bad)),
          "*Bad argument 1 to to_int()\nExpected: int or string or float or buffer Got: ({ }).\n");
}

// The limits start outside 0 to 9, so the first draw sets both. If the ten values are equally
// likely, the odds that 2000 draws miss 0 or 9 are about 1 in 10 to the power 91, so a failure
// here means a wrong range and not bad luck.
void chance() {
    int lo = 1000, hi = -1, r, all_zero = 1;
    for (int i = 0; i < 2000; i++) {
        r = random(10);
        if (r < lo) lo = r;
        if (r > hi) hi = r;
        // One nonzero result is enough to clear the flag, and nothing sets it again. The smallest
        // int is included because its negation doesn't fit in an int.
        if (random(1) || random(0) || random(-5) || random(-2147483648))
            all_zero = 0;
    }
    check("random(10) covers 0 to 9", ({ lo, hi }), ({ 0, 9 }));
    check("random of 1, 0 and below is 0", all_zero, 1);
    // Starting again from the largest int lets only the draws lower it. A result that wrapped
    // round would show up as a negative minimum.
    lo = 2147483647;
    for (int i = 0; i < 100; i++) {
        r = random(2147483647);
        if (r < lo) lo = r;
    }
    check("random of the largest int stays in range", lo >= 0, 1);
}

void run() {
    maths();
    conversions();
    chance();
}
