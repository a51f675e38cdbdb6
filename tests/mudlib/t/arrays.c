// arrays.c — arrays as Marl code sees them: size limits, explode and
// implode edge cases, member_array, sort_array order, unique_array,
// indexing errors, and the sharing of the empty array.
#include <check.h>

class pair { int a; }

// Runs f inside a catch and returns the error text, or 0 if nothing is raised. The caller wraps
// the failing expression in (: :), so it is evaluated here, inside the catch, and not while the
// arguments of check() are being built. The value left in r is dropped.
mixed err(function f) {
    mixed r;
    return catch (r = evaluate(f));
}

void run() {
    // Both a and the declaration order matter below: a must stay ({ 0, 1, 2 }) down to the index
    // checks, which rely on its size of 3 and its last element of 2. The statements that assign to
    // its elements there all raise before they store.
    mixed *a = ({ 0, 1, 2 }), r;
    // Held as mixed so that the wrong kind of index or container is judged when the expression
    // runs. z serves twice, as the offset in a[<z] and as the value being indexed in z[0].
    mixed neg = -1, str = "x", fl = 1.5, z = 0;
    string many;
    class pair c = new(class pair);

    // Arrays compare equal with == when they are the same array, so the 1 shows that allocate(0)
    // and the literal give one shared array, not two empty ones.
    check("allocate(0) is the shared empty array", allocate(0) == ({ }), 1);
    check("allocate(3)", allocate(3), ({ 0, 0, 0 }));
    check("allocate the maximum", sizeof(allocate(15000)), 15000);
    check("allocate(-1)", err((: allocate(-1) :)), "*Illegal array size.\n");
    check("allocate above the maximum", err((: allocate(15001) :)), "*Illegal array size.\n");
    // Each operand is legal by itself; the sum of 15001 elements is one too many, so the error
    // comes from the addition and not from allocate(). The next check adds up to exactly 15000 and
    // passes.
    check("addition above the maximum", err((: allocate(10000) + allocate(5001) :)),
          "*result of array addition is greater than maximum array size.\n");
    check("addition up to the maximum", sizeof(allocate(10000) + allocate(5000)), 15000);
    check("sizeof of a non-container", ({ sizeof(1), sizeof(0), sizeof(fl) }), ({ 0, 0, 0 }));
    check("sizeof of a class", sizeof(c), 1);

    check("explode of empty text", explode("", ","), ({ }));
    check("explode with empty text and delimiter", explode("", ""), ({ }));
    check("explode into characters", explode("abc", ""), ({ "a", "b", "c" }));
    check("explode with a delimiter longer than the text", explode("abc", "abcd"), ({ "abc" }));
    // The delimiter in front produces no piece, the doubled one produces an empty string, and the
    // last one just ends "b". With two at the end, as in "a,,", the first ends "a" and the second
    // ends an empty piece, which is kept.
    check("explode skips leading delimiters", explode(",a,,b,", ","), ({ "a", "", "b" }));
    check("explode with two trailing delimiters", explode("a,,", ","), ({ "a", "" }));
    check("explode of delimiters only", explode(",,,", ","), ({ }));
    check("explode with a long delimiter", explode("a--b----", "--"), ({ "a", "b", "" }));
    check("explode without a delimiter in the text", explode("abc", ","), ({ "abc" }));
    // Builds 15001 pieces: 15000 joined by commas, and one more. That is 30001 characters, so the
    // text exceeds the array limit both when split at commas and when split into characters.
    many = implode(map(allocate(15000), (: "x" :)), ",") + ",x";
    r = explode(many, ",");
    // At the limit the last element keeps the rest of the text unsplit, so piece 15000 is "x,x".
    // Splitting into characters also stops at 15000 elements.
    check("explode caps the pieces", ({ sizeof(r), r[<1] }), ({ 15000, "x,x" }));
    check("explode into more characters than the maximum", sizeof(explode(many, "")), 15000);

    check("implode skips non-strings", implode(({ 1, "a", 2, "b" }), "-"), "a-b");
    check("implode of the empty array", implode(({ }), "-"), "");
    check("implode without strings", implode(({ 1, 2 }), "-"), "");
    // The function folds from the left: 1 + 2 is 3, then 3 + 3 is 6. With a third argument of 10
    // the fold starts there and gives 16. A single element comes back as it is, and an empty array
    // without an initial value gives 0.
    check("implode with a function", implode(({ 1, 2, 3 }), (: $1 + $2 :)), 6);
    check("implode with an initial value", implode(({ 1, 2, 3 }), (: $1 + $2 :), 10), 16);
    check("implode of one element", implode(({ "a" }), (: $1 + $2 :)), "a");
    check("implode of nothing with a function", implode(({ }), (: $1 + $2 :)), 0);
    check("implode with a third argument", err((: implode(({ }), "-", 1) :)),
          "*Third argument to implode() is illegal with implode(array, string)\n");

    // The start index is itself searched, so 2 finds the second "b" and skips the one at 1. A
    // start equal to the array size finds nothing and gives -1, while a negative start raises an
    // error.
    check("member_array from a start", member_array("b", ({ "a", "b", "b" }), 2), 2);
    check("member_array of a built string", member_array("a" + "b", ({ "x", "ab" })), 1);
    check("member_array: types differ", member_array(1.0, ({ 1 })), -1);
    check("member_array of a float", member_array(1.0, ({ 1, 1.0 })), 1);
    check("member_array start past the end", member_array(1, ({ 1 }), 1), -1);
    // An instance of a class is not found even when it is the very element searched for. An array,
    // in contrast, is found when the element is the same array.
    check("member_array of a class", member_array(c, ({ c })), -1);
    check("member_array of the same array", member_array(a, ({ 1, a })), 1);
    check("member_array negative start", err((: member_array(1, ({ 1 }), -1) :)),
          "*Bad argument 3 to member_array()\n");
    check("member_array in a string", member_array('b', "abc"), 1);
    // Searching a string for 0 finds its end, so the result equals the length, 3. A start of 4
    // lies beyond that position and raises an error.
    check("member_array of 0 in a string", member_array(0, "abc"), 3);
    check("member_array start past a string", err((: member_array('a', "abc", 4) :)),
          "*Index to start search from in member_array() is > string length.\n");

    check("sort ascending", sort_array(({ 3, 1, 2 }), 1), ({ 1, 2, 3 }));
    check("sort descending", sort_array(({ 3, 1, 2 }), -1), ({ 3, 2, 1 }));
    // Byte order puts "B" (66) before "a" (97), and a string before a longer one that begins with
    // it.
    check("sort strings by bytes", sort_array(({ "b", "B", "a", "ab" }), 1), ({ "B", "a", "ab", "b" }));
    check("sort floats", sort_array(({ 2.5, -1.0, 0.5 }), 1), ({ -1.0, 0.5, 2.5 }));
    check("sort arrays by their first elements", sort_array(({ ({ 2, "b" }), ({ 1, "a" }) }), 1),
          ({ ({ 1, "a" }), ({ 2, "b" }) }));
    check("sort leaves the original", ({ sort_array(a, -1), a }), ({ ({ 2, 1, 0 }), ({ 0, 1, 2 }) }));
    check("sort with a function", sort_array(({ 1, 3, 2 }), (: $2 - $1 :)), ({ 3, 2, 1 }));
    // The order of equal elements follows from the quicksort scheme.
    check("sort order of equal elements",
          sort_array(({ "a1", "b1", "a2", "b2", "a3", "b3", "a4" }), (: $1[0] - $2[0] :)),
          ({ "a2", "a1", "a4", "a3", "b2", "b3", "b1" }));
    // A comparison that gives 0 for each pair leaves the order wholly to the algorithm, which does
    // not keep equal elements in place. A different choice of pivot or way of partitioning would
    // change this expected result.
    check("sort where all are equal", sort_array(({ 1, 2, 3, 4, 5, 6, 7, 8 }), (: 0 :)),
          ({ 4, 5, 2, 6, 1, 7, 3, 8 }));
    check("sort of mixed kinds", err((: sort_array(({ 1, "a" }), 1) :)),
          "*built-in sort_array() can only handle homogeneous arrays of strings/ints/floats/arrays\n");
    // Arrays are compared by their first elements, so an empty array has nothing to compare and is
    // refused.
    check("sort with an empty array element", err((: sort_array(({ ({ 1 }), ({ }) }), 1) :)),
          "*Illegal to have empty array in array for sort_array()\n");
    check("sort arrays of objects", err((: sort_array(({ ({ this_object() }), ({ this_object() }) }), 1) :)),
          "*sort_array() cannot handle arrays of arrays whose 1st elems\naren't strings/ints/floats\n");

    // The function gives 0 for 2 and 4, and 0 is the key left out by default, so just the odd
    // group remains. With -1 as the value to skip, no element matches it and both groups appear.
    check("unique_array skips the key 0", unique_array(({ 1, 2, 3, 4 }), (: $1 % 2 :)),
          ({ ({ 1, 3 }) }));
    check("unique_array with a skip value", unique_array(({ 1, 2, 3, 4 }), (: $1 % 2 :), -1),
          ({ ({ 1, 3 }), ({ 2, 4 }) }));
    check("filter keeps the order", filter(({ 5, 1, 4, 2 }), (: $1 > 1 :)), ({ 5, 4, 2 }));
    check("map", map(({ 1, 2 }), (: $1 * 10 :)), ({ 10, 20 }));

    check("subtraction keeps order and duplicates", ({ 3, 1, 3, 2, "ab" }) - ({ 2, "a" + "b" }),
          ({ 3, 1, 3 }));
    // Duplicates of the left operand stay, but its order does not: 3, 1, 2, 1 comes back as 1, 1,
    // 3. Subtraction, checked above, keeps the order.
    check("intersection", ({ 3, 1, 2, 1 }) & ({ 1, 3 }), ({ 1, 1, 3 }));
    check("intersection with the empty array", ({ 1 }) & ({ }), ({ }));

    check("index with a string", catch (r = a[str]), "*Array indexes must be integers.\n");
    check("negative index", catch (r = a[neg]), "*Array index must be positive or zero.\n");
    check("index at the size", catch (r = a[3]), "*Array index out of bounds.\n");
    check("index from the end", a[<1], 2);
    // Counting from the end means size minus offset: <0 is index 3, just past the end, and <4 is
    // index -1. Both give the same error.
    check("index from the end at 0", catch (r = a[<z]), "*Array index out of bounds.\n");
    check("index from the end past the start", catch (r = a[<4]), "*Array index out of bounds.\n");
    check("index from the end with a string", catch (r = a[<str]), "*Indexing an array with an illegal type\n");
    // The text for a failed store has no full stop, unlike the one for a failed read at the same
    // index, so the two must not be merged.
    check("assignment at the size", catch (a[3] = 1), "*Array index out of bounds\n");
    check("index of zero", catch (r = z[0]), "*Value being indexed is zero.\n");
    check("index of a float", catch (r = fl[0]), "*Cannot index value of type 'float'.\n");
    check("string at its length", "abc"[3], 0);
    // From here r is the string under test, so the reads that should fail are assigned to a[0]
    // instead.
    r = "abc";
    check("string past its length", catch (a[0] = r[4]), "*String index out of bounds.\n");
    check("string at -1", catch (a[0] = r[neg]), "*String index out of bounds.\n");
    check("assigning 0 to a character", catch (r[0] = 0), "*Strings cannot contain 0 bytes.\n");
    check("assigning a string to a character", catch (r[0] = str), "*Illegal rhs to char lvalue\n");
    // Reading at the length gives 0, as checked with "abc"[3], but writing there is out of range.
    check("character assignment out of range", catch (r[3] = 'x'),
          "*Index out of bounds in string index lvalue.\n");
}
