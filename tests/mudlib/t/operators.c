// operators.c — every operator on every kind of value, with the exact
// texts of the type errors.
#include <check.h>

// Needed only to have a value of the class kind; the members are left unset.
class pair { int a; int b; }

// The order must match kinds, and run() depends on the positions: 0 to 2 are the kinds that + can
// mix, 3 to 5 those that + joins only with their own kind, and 6 to 8 those it refuses. A new kind
// put in the middle would shift the wanted results and the operands of the unary checks.
mixed *samples() {
    return ({ 1, 1.5, "s", ({ 1 }), ([ 1 : 2 ]), allocate_buffer(1),
              this_object(), (: 1 :), new(class pair) });
}

string *kinds = ({ "int", "float", "string", "array", "mapping", "buffer",
                   "object", "function", "class" });

// The result of a binary operator as text, or the error it raised.
string op(string o, mixed a, mixed b) {
    // The parameters are mixed so that a wrong type gets as far as the operator and raises its
    // error at run time. An operator without a case leaves both variables at 0 and gives "0".
    mixed r, err;
    switch (o) {
    case "+": err = catch (r = a + b); break;
    case "-": err = catch (r = a - b); break;
    case "*": err = catch (r = a * b); break;
    case "/": err = catch (r = a / b); break;
    case "%": err = catch (r = a % b); break;
    case "&": err = catch (r = a & b); break;
    case "|": err = catch (r = a | b); break;
    case "^": err = catch (r = a ^ b); break;
    case "<<": err = catch (r = a << b); break;
    case ">>": err = catch (r = a >> b); break;
    case "<": err = catch (r = a < b); break;
    case "<=": err = catch (r = a <= b); break;
    case ">": err = catch (r = a > b); break;
    case ">=": err = catch (r = a >= b); break;
    case "==": err = catch (r = a == b); break;
    case "!=": err = catch (r = a != b); break;
    }
    // Results go through %O, so a string comes back with its quotes, as in "\"1s\"", and the float
    // 3.0 comes back as "3". Error texts are returned as they are and start with "*".
    return err ? err : sprintf("%O", r);
}

// Takes positions in kinds, not values. The right operand alone picks the wording: plus_error(3,
// 0) has two blanks before "Had" and a full stop at the end, while plus_error(0, 3) has one blank
// and no full stop. The differences are part of what is checked, so don't even them out.
string plus_error(int l, int r) {
    string fmt;
    if (r == 0 || r > 5)
        fmt = "*Bad type argument to +.  Had %s and %s.\n";
    else if (r == 5)
        fmt = "*Bad type argument to +. Had %s and %s.\n";
    else
        fmt = "*Bad type argument to +. Had %s and %s\n";
    return sprintf(fmt, kinds[l], kinds[r]);
}

void run() {
    mixed *v = samples();
    int i, j;
    // Rows are the left operand and columns the right one, for the samples 1, 1.5 and "s". A float
    // joined to a string is written with six decimals, unlike the short form %O gives.
    mixed *plus = ({
        // left int
        ({ "2", "2.5", "\"1s\"" }),
        // left float
        ({ "2.5", "3", "\"1.500000s\"" }),
        // left string
        ({ "\"s1\"", "\"s1.500000\"", "\"ss\"" }),
    });
    // a1 and a2 have equal contents but are separate arrays, and e1 and e2 are empty arrays made
    // in two ways. The equality checks below depend on both differences.
    mixed *a1 = ({ 1, 2 }), *a2 = ({ 1, 2 }), *e1 = ({ }), *e2 = allocate(0);
    mapping m1 = ([ ]), m2 = ([ ]);
    class pair c = new(class pair);
    function f = (: 1 :);
    buffer b = allocate_buffer(2);

    // + of every pair of kinds.
    for (i = 0; i < sizeof(v); i++)
        for (j = 0; j < sizeof(v); j++) {
            // Of the 81 pairs, 9 take their result from plus and 3 are skipped, because array,
            // mapping and buffer each join with their own kind and are checked after the loop. The
            // other 69 must raise an error.
            string want;
            if (i < 3 && j < 3)
                want = plus[i][j];
            else if (i == j && i >= 3 && i <= 5)
                continue;
            else
                want = plus_error(i, j);
            check(kinds[i] + " + " + kinds[j], op("+", v[i], v[j]), want);
        }
    check("array + array", ({ 1 }) + ({ 2, 3 }), ({ 1, 2, 3 }));
    // For a key on both sides the right value wins, so key 1 ends up with 2.
    check("mapping + mapping", ([ 1 : 1 ]) + ([ 1 : 2, 3 : 3 ]), ([ 1 : 2, 3 : 3 ]) + ([ ]));
    check("buffer + buffer", sizeof(allocate_buffer(2) + allocate_buffer(3)), 5);
    check("-1 + string", -1 + "x", "-1x");

    // Subtraction.
    check("int - int", op("-", 1, 3), "-2");
    check("float - int", op("-", 1.5, 1), "0.5");
    check("array - array", ({ 1, 2, 2, 3 }) - ({ 2 }), ({ 1, 3 }));
    // The left type is judged first, and a kind that can't be subtracted at all is named as left
    // or right. If both kinds can be subtracted but not from each other, as with an int and an
    // array, the text speaks of compatible types.
    check("string - int", op("-", "s", 1), "*Bad left type to -.\n");
    check("mapping - mapping", op("-", ([ ]), ([ ])), "*Bad left type to -.\n");
    check("int - string", op("-", 1, "s"), "*Bad right type to -.\n");
    check("int - array", op("-", 1, ({ })), "*Arguments to - do not have compatible types.\n");
    check("array - int", op("-", ({ }), 1), "*Arguments to - do not have compatible types.\n");

    // Multiplication.
    check("int * float", op("*", 2, 1.5), "3");
    // This chains the two mappings: each value on the left is looked up as a key on the right. 10
    // leads to 1 and then to 100, while 20 leads to 2, which has no entry, so 20 is dropped.
    check("mapping * mapping", ([ 10 : 1, 20 : 2 ]) * ([ 1 : 100 ]), ([ 10 : 100 ]));
    check("string * int", op("*", "s", 2), "*Args to * are not compatible.\n");
    check("array * array", op("*", ({ }), ({ })), "*Args to * are not compatible.\n");

    // Division and modulus.
    check("float / float", op("/", 1.0, 4.0), "0.25");
    check("string / int", op("/", "s", 1),
          "*Bad argument 1 to /\nExpected: int or float Got: \"s\".\n");
    check("int / string", op("/", 1, "s"),
          "*Bad argument 2 to /\nExpected: int or float Got: \"s\".\n");
    // Unlike /, % takes no floats on either side.
    check("float % int", op("%", 1.5, 1),
          "*Bad argument 1 to %\nExpected: int Got: 1.5.\n");
    check("int % float", op("%", 1, 1.5),
          "*Bad argument 2 to %\nExpected: int Got: 1.5.\n");
    // The remainder has the sign of the left operand: 7 is -3 times -2, plus 1.
    check("7 % -2", op("%", 7, -2), "1");

    // Bitwise operators and shifts.
    check("int & int", op("&", 12, 10), "8");
    check("int | int", op("|", 12, 10), "14");
    check("int ^ int", op("^", 12, 10), "6");
    check("1 << 4", op("<<", 1, 4), "16");
    // The shift keeps the sign; filling with zero bits would give a large positive number.
    check("-16 >> 2", op(">>", -16, 2), "-4");
    // Both 1s of the left array stay, though the right one has a single 1. The result doesn't keep
    // the left order, in which 3 came first.
    check("array & array", ({ 3, 1, 2, 1 }) & ({ 1, 3 }), ({ 1, 1, 3 }));
    check("float & int", op("&", 1.5, 1),
          "*Bad argument 1 to &\nExpected: int or array Got: 1.5.\n");
    check("int & string", op("&", 1, "s"),
          "*Bad argument 2 to &\nExpected: int Got: \"s\".\n");
    // The left operand decides what the right one has to be, so the same mistake on the right
    // reads "Expected: int" after an int and "Expected: array" after an array.
    check("array & int", op("&", ({ }), 1),
          "*Bad argument 2 to &\nExpected: array Got: 1.\n");
    check("string | int", op("|", "s", 1),
          "*Bad argument 1 to |\nExpected: int Got: \"s\".\n");
    check("int ^ float", op("^", 1, 1.5),
          "*Bad argument 2 to ^\nExpected: int Got: 1.5.\n");
    check("float << int", op("<<", 1.5, 1),
          "*Bad argument 1 to <<\nExpected: int Got: 1.5.\n");
    check("int >> string", op(">>", 1, "s"),
          "*Bad argument 2 to >>\nExpected: int Got: \"s\".\n");

    // Comparisons.
    check("1 < 1.5", op("<", 1, 1.5), "1");
    check("2.0 <= 2", op("<=", 2.0, 2), "1");
    check("\"b\" > \"a\"", op(">", "b", "a"), "1");
    // The first differing byte decides, so the longer text is still the smaller one.
    check("\"ab\" >= \"b\"", op(">=", "ab", "b"), "0");
    check("escaped byte 255", ({ '\xff', sizeof("\377"), "x\xff"[1] }), ({ 255, 1, 255 }));
    // This holds only if bytes compare as unsigned: 255 is above 97, but as a signed char it would
    // be -1.
    check("\"\\xff\" > \"a\" (bytes)", op(">", "\xff", "a"), "1");
    check("int < string", op("<", 1, "s"),
          "*Bad argument 2 to <\nExpected: int or float Got: \"s\".\n");
    check("string < int", op("<", "s", 1),
          "*Bad argument 2 to <\nExpected: string Got: 1.\n");
    // A left operand that can't be compared at all is reported as argument 1. In the two checks
    // above the left one is fine, and the right one is blamed for not matching it.
    check("array < int", op("<", ({ }), 1),
          "*Bad argument 1 to <\nExpected: int or string or float Got: ({ }).\n");
    check("float >= array", op(">=", 1.5, ({ })),
          "*Bad argument 2 to >=\nExpected: int or float Got: ({ }).\n");
    check("mapping > int", op(">", ([ ]), 1),
          "*Bad argument 1 to >\nExpected: int or string or float Got: ([ ]).\n");
    check("string <= array", op("<=", "s", ({ })),
          "*Bad argument 2 to <=\nExpected: string Got: ({ }).\n");

    // Equality by kind.
    check("0 == 0.0", op("==", 0, 0.0), "1");
    check("1.5 != 1", op("!=", 1.5, 1), "1");
    // The right text is put together with +, and strings compare by content, not by identity.
    check("equal texts", op("==", "ab", "a" + "b"), "1");
    check("different texts", op("==", "ab", "abc"), "0");
    check("arrays built apart", op("==", a1, a2), "0");
    check("same array", op("==", a1, a1), "1");
    // Arrays compare by identity, as the two checks above show, yet empty ones made in different
    // ways are equal. Mappings have no such exception.
    check("two empty arrays", op("==", e1, e2), "1");
    check("two empty mappings", op("==", m1, m2), "0");
    check("same mapping", op("==", m1, m1), "1");
    check("same object", op("==", this_object(), this_object()), "1");
    check("same function", op("==", f, f), "1");
    check("same buffer", op("==", b, b), "1");
    check("two buffers", op("==", b, allocate_buffer(2)), "0");
    // Class values never compare equal here, not even an instance with itself, so == can't be used
    // to find out whether two variables hold the same instance.
    check("same class instance ==", op("==", c, c), "0");
    check("same class instance !=", op("!=", c, c), "1");
    // Different kinds are unequal without an error; only int and float are compared across kinds.
    check("int == string", op("==", 0, "0"), "0");
    check("int != array", op("!=", 0, ({ })), "1");
    check("string == array", op("==", "s", ({ "s" })), "0");

    // Unary operators.
    check("-int", -(v[0]), -1);
    check("-float", -(v[1]), -1.5);
    // i is there only to take the result; the catch gives the error text. The operand comes from a
    // mixed array, so its type is first tested at run time.
    check("-string", catch (i = -(v[2])), "*Bad argument to unary minus\n");
    check("~int", ~(v[0]), -2);
    check("~float", catch (i = ~(v[1])), "*Bad argument to ~\n");
    check("! of each kind", map(v, (: !$1 :)), ({ 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // Only the int 0 counts as false. A float zero is true, and so is the empty string in the next
    // check.
    check("!0 and !0.0", ({ !0, !(0.0 + 0) }), ({ 1, 0 }));
    check("! of an empty string", !"", 0);
}
