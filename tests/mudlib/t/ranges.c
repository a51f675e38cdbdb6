// ranges.c — string, array and buffer ranges in every form ([a..b],
// [<a..b], [a..<b], [<a..<b], [a..], [<a..]) and range assignment.
#include <check.h>

// Every range form on a container, with the indices given.
mixed *ranges(mixed x, int a, int b) {
    // The results come in a fixed order that the wanted arrays follow. "<n" counts from the end,
    // with <1 as the last element. For "abcdef" with 1 and 3, [<1..3] runs from 5 to 3 and is
    // empty, [1..<3] runs from 1 to 3 and gives "bcd", and [<1..] gives "f".
    return ({ x[a..b], x[<a..b], x[a..<b], x[<a..<b], x[a..], x[<a..] });
}

// Buffers print by address; their bytes as an array compare by value.
int *bytes(buffer b) {
    // An empty buffer gives an empty array, as the loop then never runs.
    int *r = allocate(sizeof(b));
    for (int i = 0; i < sizeof(b); i++)
        r[i] = b[i];
    return r;
}

// The mixed parameters let wrong kinds reach the range operator at run time. The result is the
// error text, or 0 if the range works.
mixed range_error(mixed x, mixed a, mixed b) {
    mixed r;
    return catch (r = x[a..b]);
}

void run() {
    string s = "abcdef", t;
    mixed *a = ({ 0, 1, 2, 3, 4, 5 }), *c;
    buffer b = allocate_buffer(6);
    mixed err, one = 1, str = "x", bad = "a";
    int i;

    // This gives the buffer the same letters as s, so its ranges can be compared with those of the
    // string.
    for (i = 0; i < 6; i++)
        b[i] = 'a' + i;

    check("string 1..3 forms", ranges(s, 1, 3),
          ({ "bcd", "", "bcd", "", "bcdef", "f" }));
    check("string 2..2 forms", ranges(s, 2, 2),
          ({ "c", "", "cde", "e", "cdef", "ef" }));
    // When reading, limits outside the value are cut to it and raise no error: -3 becomes 0 and 10
    // becomes the last index.
    check("string -3..10", s[-3..10], "abcdef");
    check("string 5..6 of abc", "abc"[5..6], "");
    check("string 1.. of abc", "abc"[1..], "bc");
    check("string <2.. of abc", "abc"[<2..], "bc");
    check("string end before start", s[4..2], "");
    check("string start at length", s[6..9], "");
    check("string whole", s[0..<1], s);
    // A plain -1 is the position before the start, not the last element, which is written <1. The
    // range is therefore empty.
    check("string 0..-1", s[0..-1], "");

    check("array 1..3 forms", ranges(a, 1, 3),
          ({ ({ 1, 2, 3 }), ({ }), ({ 1, 2, 3 }), ({ }), ({ 1, 2, 3, 4, 5 }), ({ 5 }) }));
    check("array -3..10", a[-3..10], a);
    check("array end before start", a[4..2], ({ }));
    check("array past the end", a[7..9], ({ }));
    check("array <1..<1", a[<1..<1], ({ 5 }));
    // The elements are evaluated from left to right: c takes the range, c[0] is changed, then a[0]
    // is read. [2] picks that last value, which is still 0.
    check("array range is a copy", ({ c = a[0..1], c[0] = 9, a[0] })[2], 0);

    check("buffer 1..3", bytes(b[1..3]), ({ 'b', 'c', 'd' }));
    check("buffer <2..", bytes(b[<2..]), ({ 'e', 'f' }));
    check("buffer 2..<2", bytes(b[2..<2]), ({ 'c', 'd', 'e' }));
    check("buffer empty range", sizeof(b[4..1]), 0);
    check("buffer past the end", sizeof(b[6..8]), 0);

    check("bad start", range_error(s, "x", 1),
          "*Start of range [ .. ] interval must be a number.\n");
    check("bad end", range_error(s, 1, 1.5),
          "*End of range [ .. ] interval must be a number.\n");
    check("bad container", range_error(([ ]), 1, 2),
          "*Bad argument to [ .. ] range operator.\n");
    check("bad container int", range_error(1, 1, 2),
          "*Bad argument to [ .. ] range operator.\n");
    check("open range bad start", catch (t = s[bad..]),
          "*Start of range [ .. ] interval must be a number.\n");

    // Range assignment replaces the range by a value of the same kind.
    t = "abcdef";
    // The new text may have another length than the range: three characters replace two, and the
    // string grows from 6 to 7.
    t[1..2] = "XYZ";
    check("string range assign grows", t, "aXYZdef");
    t = "abcdef";
    t[1..4] = "";
    check("string range assign shrinks", t, "af");
    t = "abcdef";
    t[<2..<1] = "12";
    check("string range assign from end", t, "abcd12");
    t = "abc";
    // An end one below the start is an empty range, so the assignment inserts. At 3..2 of a
    // three-letter text it appends, and at 0..-1 below it puts the text in front.
    t[3..2] = "de";
    check("string range assign at the end", t, "abcde");
    t = "abc";
    t[0..-1] = ">";
    check("string range assign before start", t, ">abc");
    c = ({ 1, 2, 3, 4 });
    c[1..2] = ({ 7 });
    check("array range assign", c, ({ 1, 7, 4 }));
    c = ({ 1, 2, 3 });
    c[<1..] = ({ 8, 9 });
    check("array open range assign", c, ({ 1, 2, 8, 9 }));
    b = allocate_buffer(4);
    // Of the 4 bytes 2 are taken out and 3 put in, which leaves 5.
    b[1..2] = allocate_buffer(3);
    check("buffer range assign", sizeof(b), 5);

    t = "abc";
    // one and str are mixed, so the mismatch is found when the assignment runs. The failed
    // assignments leave t at three letters, which the index limits below depend on.
    check("range lvalue wrong rhs", catch (t[0..1] = one),
          "*Illegal rhs to string range lvalue.\n");
    check("array range lvalue wrong rhs", catch (c[0..1] = str),
          "*Illegal rhs to array range lvalue\n");
    check("buffer range lvalue wrong rhs", catch (b[0..1] = str),
          "*Illegal rhs to buffer range lvalue.\n");
    // Assignment doesn't cut indices to fit as reading does. With three letters the first index
    // may be 0 to 3 and the second -1 to 2.
    check("range lvalue first index too big", catch (t[4..2] = "x"),
          "*The 1st index to range lvalue must be >= 0 and <= sizeof(indexed value)\n");
    // With both indices out of range the error names the 2nd, so that one is tested first.
    check("range lvalue both indices bad", catch (t[4..3] = "x"),
          "*The 2nd index to range lvalue must be >= -1 and < sizeof(indexed value)\n");
    check("range lvalue second index too big", catch (t[0..3] = "x"),
          "*The 2nd index to range lvalue must be >= -1 and < sizeof(indexed value)\n");
    check("range lvalue second index -2", catch (t[0..-2] = "x"),
          "*The 2nd index to range lvalue must be >= -1 and < sizeof(indexed value)\n");
    // The mapping is put into a mixed variable inside the catch, so the range assignment meets it
    // only at run time.
    check("range lvalue of a mapping", catch (err = ([ ]), err[0..1] = ({ })),
          "*Range lvalue on illegal type\n");
    check("range lvalue bad index type", catch (t[bad..1] = "x"),
          "*Illegal 1st index type to range lvalue\n");
    check("range lvalue bad second index type", catch (t[0..bad] = "x"),
          "*Illegal 2nd index type to range lvalue\n");
}
