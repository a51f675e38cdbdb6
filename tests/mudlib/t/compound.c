// compound.c — the compound assignments on every target kind, the rules
// for an int target with a float right side, and their error texts.
#include <check.h>

// A value with its kind, so that 3 and 3.0 tell apart.
mixed *k(mixed v) {
    // typeof() gives a text, so k(3) and k(3.0) differ in their first element even where a
    // comparison of the bare numbers might pass.
    return ({ typeof(v), v });
}

void run() {
    int x, zero = 0;
    float f, fz = 0.0;
    string s;
    // alias and malias keep second references to a and m, which show whether an assignment changed
    // a value in place or made a new one.
    mixed *a, *alias, m, malias, r, str = "x", arr = ({ }), one = 1, fl = 1.5;
    // Typed right sides are converted to the target's type when compiled;
    // these mixed ones reach the operators as they are.
    mixed f27 = 2.7, f05 = 0.5, f15 = 1.5, f20 = 2.0, i1 = 1, i2 = 2, i3 = 3;
    mixed mzero = 0, mfz = 0.0;
    buffer b;
    object o = this_object();

    x = 1;
    check("int += int", k(x += 2), k(3));
    x = 2147483647;
    check("int += wraps", x += 1, -2147483648);
    x = 1;
    // 1 + 2.7 is 3.7, cut to 3. With += both the stored value and the value of the expression are
    // ints; -=, *= and /= below give a float instead.
    check("int += float gives an int", k(x += f27), k(3));
    check("int += float stores an int", k(x), k(3));
    x = 7;
    // The literal 0.5 becomes 0 before the subtraction, so x stays 7. The same sum with the mixed
    // f05 further down gives 6.
    x -= 0.5;
    check("a typed float right side is made an int when compiled", k(x), k(7));
    f = 1.0;
    f /= 4;
    check("a typed int right side is made a float when compiled", k(f), k(0.25));
    x = -1;
    // -1 + 0.5 is -0.5, which becomes 0; rounding down would give -1.
    x += f05;
    check("int += float truncates toward zero", k(x), k(0));
    f = 1.5;
    check("float += int", k(f += i1), k(2.5));
    check("float += float", k(f += 0.25), k(2.75));
    x = 7;
    // 7 - 0.5 is 6.5. The fraction is lost on the way into x, and the expression gives that cut
    // value as a float, 6.0 and not 6.5.
    check("int -= float gives a float", k(x -= f05), k(6.0));
    check("int -= float stores an int", k(x), k(6));
    f = 1.0;
    check("float -= int", k(f -= i3), k(-2.0));
    x = 3;
    check("int *= float gives a float", k(x *= f15), k(4.0));
    check("int *= float stores an int", k(x), k(4));
    x = 7;
    check("int /= float gives a float", k(x /= f20), k(3.0));
    check("int /= float stores an int", k(x), k(3));
    x = -7;
    check("int /= int truncates", x /= 2, -3);
    f = 7.0;
    check("float /= int", k(f /= i2), k(3.5));
    x = 7;
    // The result takes the sign of the left side: 7 is -2 * -3 + 1.
    check("int %= int", x %= -2, 1);
    x = 12;
    check("&=", x &= 10, 8);
    check("|=", x |= 3, 11);
    check("^=", x ^= 1, 10);
    // The shift count wraps at 32 bits, so 33 acts as 1 and 10 becomes 20. These checks run as a
    // chain, each starting from the x the one before left.
    check("<<=", x <<= 33, 20);
    check(">>=", x >>= 2, 5);
    x = -8;
    check(">>= is arithmetic", x >>= 1, -4);

    s = "a";
    check("string += string", s += "b", "ab");
    check("string += int", s += -3, "ab-3");
    // A float is appended with six decimals, right behind the "-3" of the step before.
    check("string += float", s += 1.5, "ab-31.500000");
    s = "a";
    check("string byte += gives the byte", s[0] += 1, 98);
    check("string byte += stores it", s, "b");
    s = "a";
    // 'a' is 97, and 97 + 159 is 256, whose low byte is 0. With 160 the sum is 257, which is
    // stored as 1.
    check("string byte += wraps to 0", catch (s[0] += 159), "*Strings cannot contain 0 bytes.\n");
    check("string byte unchanged after the error", s, "a");
    s = "a";
    check("string byte += 160 wraps", s[0] += 160, 1);
    check("string byte += string", catch (s[0] += str), "*Bad right type to += of char lvalue.\n");
    b = allocate_buffer(1);
    b[0] = 255;
    check("buffer byte += wraps", b[0] += 2, 1);

    a = ({ 1 });
    // The second holder forces += to build a new array. The mapping below behaves the other way:
    // its += adds to the shared mapping, so malias grows too.
    alias = a;
    a += ({ 2 });
    check("array += array", a, ({ 1, 2 }));
    check("array += leaves a shared original", alias, ({ 1 }));
    a -= ({ 1 });
    check("array -= array", a, ({ 2 }));
    m = ([ 1 : 1 ]);
    malias = m;
    m += ([ 2 : 2 ]);
    check("mapping += merges into the target", sizeof(malias), 2);
    m = ([ 10 : 1, 20 : 2 ]);
    // Each value on the left is looked up as a key on the right: 10 leads to 1 and on to 100, 20
    // leads to 2 and on to 200.
    m *= ([ 1 : 100, 2 : 200 ]);
    check("mapping *= composes", m[10] + m[20], 300);
    b = allocate_buffer(2);
    b += allocate_buffer(3);
    check("buffer += buffer", sizeof(b), 5);

    // Error texts.
    x = 1;
    check("int += string", catch (x += str),
          "*Left hand side of += is a number (or zero); right side is not a number.\n");
    f = 1.0;
    check("float += array", catch (f += arr),
          "*Left hand side of += is a number (or zero); right side is not a number.\n");
    check("string += array", catch (s += arr),
          "*Bad argument 2 to +=\nExpected: int or string or float Got: ({ }).\n");
    check("array += int", catch (a += one),
          "*Bad argument 2 to +=\nExpected: array Got: 1.\n");
    check("mapping += array", catch (m += arr),
          "*Bad argument 2 to +=\nExpected: mapping Got: ({ }).\n");
    check("buffer += string", catch (b += str),
          "*Bad argument 2 to +=\nExpected: buffer Got: \"x\".\n");
    r = o;
    check("object += int", catch (r += 1), "*Bad argument 1 to +=()\n");

    r = "s";
    // Both sides are strings here, and the error names the right one; only with a number on the
    // right is the left one named.
    check("-= right string", catch (r -= str), "*Bad right type to -=\n");
    check("-= left string", catch (r -= 1), "*Bad left type to -=\n");
    x = 1;
    check("int -= array", catch (x -= arr), "*Arguments to -= do not match in type.\n");
    check("array -= int", catch (a -= one), "*Arguments to -= do not match in type.\n");

    r = "s";
    check("*= left string", catch (r *= 2), "*Bad left type to *=\n");
    check("*= right string", catch (x *= str), "*Bad right type to *=\n");
    check("mapping *= int", catch (m *= one), "*Bad left type to *=\n");

    x = 1;
    f = 1.0;
    // The two letters at the end of the text give the kinds of the left and right side, n for an
    // int and r for a float.
    check("int /= 0", catch (x /= zero), "*Division by 0nn\n");
    check("float /= 0.0", catch (f /= fz), "*Division by 0rr\n");
    check("float /= 0", catch (f /= mzero), "*Division by 0rn\n");
    check("int /= 0.0", catch (x /= mfz), "*Division by 0nr\n");
    check("/= left string", catch (r /= 1), "*Bad left type to /=\n");
    check("/= right string", catch (x /= str), "*Bad right type to /=\n");

    check("%= by 0", catch (x %= zero), "*Modulo by 0\n");
    check("%= left float", catch (f %= 1), "*Bad left type to %=\n");
    check("%= right float", catch (x %= fl), "*Bad right type to %=\n");
    check("&= left", catch (r &= 1), "*Bad left type to &=\n");
    check("&= right", catch (x &= str), "*Bad right type to &=\n");
    check("|= left", catch (r |= 1), "*Bad left type to |=\n");
    check("|= right", catch (x |= fl), "*Bad right type to |=\n");
    check("^= left", catch (r ^= 1), "*Bad left type to ^=\n");
    check("^= right", catch (x ^= arr), "*Bad right type to ^=\n");
    check("<<= left", catch (r <<= 1), "*Bad left type to <<=\n");
    check("<<= right", catch (x <<= str), "*Bad right type to <<=\n");
    check(">>= left", catch (r >>= 1), "*Bad left type to >>=\n");
    check(">>= right", catch (x >>= fl), "*Bad right type to >>=\n");
    // x and f were last set before the divisions, so any failed assignment since then that had
    // stored something would show here.
    check("target unchanged after errors", ({ x, f }), ({ 1, 1.0 }));
}
