// arith.c — 32-bit integer arithmetic with its wrap, single-precision
// floats, mixed int/float arithmetic and the division-by-zero messages.
#include <check.h>

void run() {
    int max = 2147483647, min = -2147483648, zero = 0, m1 = -1;
    float fz = 0.0, third = 1.0 / 3;
    mixed r;

    check("max + 1 wraps", max + 1, min);
    check("min - 1 wraps", min - 1, max);
    // The full product is 2^62 - 2^32 + 1, whose low 32 bits are 1.
    check("max * max", max * max, 1);
    check("65536 * 65536", 65536 * 65536, 0);
    // The true quotient, 2147483648, is one above max, so it wraps back to min.
    check("min / -1", min / m1, min);
    check("min % -1", min % m1, 0);
    check("-min", -min, min);
    check("min * -1", min * m1, min);
    check("7 / 2", 7 / 2, 3);
    // Quotients truncate toward zero and remainders take the dividend's sign: -7 = 2 * -3 + -1.
    check("-7 / 2", -7 / 2, -3);
    check("7 / -2", 7 / -2, -3);
    check("7 % -2", 7 % -2, 1);
    check("-7 % 2", -7 % 2, -1);
    check("1 << 31", 1 << 31, min);
    // Only the count modulo 32 matters: 32 shifts by 0, -1 by 31, 40 by 8 and 36 by 4.
    check("1 << 32 (count mod 32)", 1 << (32 + zero), 1);
    check("1 << -1 (count mod 32)", 1 << (m1), min);
    check("min >> 31 is arithmetic", min >> 31, -1);
    check("-1 >> 40", m1 >> 40, -1);
    check("256 >> 36", 256 >> (36 + zero), 16);
    check("~0", ~zero, -1);
    // From here on max holds min, so any check that needs the largest integer must come before
    // this step.
    r = max++;
    check("max++ gives the old value", r, 2147483647);
    check("max++ wraps", max, min);

    // Floats are single precision: 16777217 is not representable.
    check("16777217.0 rounds", to_int(16777216.0 + 1.0), 16777216);
    check("1/3 in single precision", sprintf("%.10f", third), "0.3333333433");
    check("0.1 + 0.2", sprintf("%.9f", 0.1 + 0.2), "0.300000012");
    check("int + float", 1 + 2.5, 3.5);
    check("float + int", 2.5 + 1, 3.5);
    check("int - float", 1 - 0.5, 0.5);
    check("int * float", 3 * 0.5, 1.5);
    check("int / float", 3 / 2.0, 1.5);
    check("float / int", 3.0 / 2, 1.5);
    check("int / int is int", 3 / 2, 1);
    check("mixed comparison", 1 < 1.5, 1);
    check("float to_int truncates", ({ to_int(2.9), to_int(-2.9) }), ({ 2, -2 }));

    // catch yields the error text, which must match exactly: an integer divided by 0.0 has
    // different wording from the other divisions, and the modulus message ends in a period.
    check("int / 0", catch (r = max / zero), "*Division by zero\n");
    check("float / 0", catch (r = 1.5 / zero), "*Division by zero\n");
    check("float / 0.0", catch (r = 1.5 / fz), "*Division by zero\n");
    check("int / 0.0", catch (r = 1 / fz), "*Division by 0.0\n");
    check("int % 0", catch (r = max % zero), "*Modulus by zero.\n");
}
