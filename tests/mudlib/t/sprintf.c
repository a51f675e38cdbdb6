// sprintf.c — sprintf's directives through the compiler and the efun
// dispatcher: widths, justification, pad strings, numbers, %O, arrays,
// columns and tables, and the errors.
#include <check.h>

// n is the position of the argument, counted from 0 without the format. It can be an int, because
// + turns it into text: ERR("Array expected.", 0) ends in "(arg: 0)" and a newline.
#define ERR(m, n) ("*(s)printf(): " + m + " (arg: " + n + ")\n")

// sprintf with the arguments of a table row.
string fmt(mixed *a) {
    // The size picks a call with just as many arguments, as a surplus or a lack of them is itself
    // something sprintf reacts to. Rows hold at most four elements, and a fifth would be dropped
    // without notice.
    switch (sizeof(a)) {
    case 1: return sprintf(a[0]);
    case 2: return sprintf(a[0], a[1]);
    case 3: return sprintf(a[0], a[1], a[2]);
    }
    return sprintf(a[0], a[1], a[2], a[3]);
}

// Builds the name of a check from its arguments, so ({ "%5s", "abc" }) is shown as "%5s", "abc"
// with the quotes. Newlines are written out as \n to keep the name on one line. It uses %O itself,
// so a fault in that directive also spoils the names.
string shown(mixed *a) {
    return replace_string(implode(map(a, (: sprintf("%O", $1) :)), ", "), "\n", "\\n");
}

// The rows are plain data, and nothing is formatted before the loop. Some results look odd but are
// wanted. Blanks after a left-justified value are written only if more text follows on the line:
// "%-5s" gives "abc", but with "|" behind it "abc  |". When centring, an odd blank goes to the
// left, so "ab" in 7 gets three before and two after. Zeros are a pad string like others: they go
// in front of the sign, as in "000-3", and to the right with "-", so 42 becomes "42000".
void directives() {
    // ({ ({ format, arguments... }), result })
    mixed *table = ({
        ({ ({ "" }), "" }),
        ({ ({ "plain\ntext" }), "plain\ntext" }),
        ({ ({ "a%%b" }), "a%b" }),
        ({ ({ "%s=%d", "x", 3 }), "x=3" }),
        ({ ({ "%d", 1, 2 }), "1" }),
        // strings: width, justification, precision
        ({ ({ "%5s", "abc" }), "  abc" }),
        ({ ({ "%-5s|", "abc" }), "abc  |" }),
        ({ ({ "%-5s", "abc" }), "abc" }),
        ({ ({ "%-5s\nx", "ab" }), "ab\nx" }),
        ({ ({ "%2s", "abcd" }), "abcd" }),
        ({ ({ "%|7s", "ab" }), "   ab" }),
        ({ ({ "%|7s|", "ab" }), "   ab  |" }),
        ({ ({ "%|6s|", "ab" }), "  ab  |" }),
        ({ ({ "%-|6s|", "ab" }), "    ab|" }),
        ({ ({ "%.2s", "abcdef" }), "ab" }),
        ({ ({ "%5.2s", "abcdef" }), "   ab" }),
        ({ ({ "%.9s", "abc" }), "abc" }),
        ({ ({ "%:5s", "abcdefgh" }), "abcde" }),
        ({ ({ "%:5s", "ab" }), "   ab" }),
        ({ ({ "%s", 0 }), "0" }),
        ({ ({ "%5s", 0 }), "    0" }),
        // sizes and precisions from arguments
        ({ ({ "%*d", 5, 42 }), "   42" }),
        ({ ({ "%-*s|", 5, "ab" }), "ab   |" }),
        ({ ({ "%*s|", -3, "ab" }), "ab|" }),
        ({ ({ "%.*s", 2, "abcdef" }), "ab" }),
        ({ ({ "%*.*s|", 4, 1, "abc" }), "   a|" }),
        ({ ({ "%0*d", 5, 42 }), "00042" }),
        // pad strings
        ({ ({ "%'*'10s", "x" }), "*********x" }),
        ({ ({ "%'ab'5d", 1 }), "abab1" }),
        ({ ({ "%-'ab'5d|", 1 }), "1abab|" }),
        ({ ({ "%|'-'9s|", "abc" }), "---abc---|" }),
        ({ ({ "%'\\''5s", "x" }), "''''x" }),
        ({ ({ "%'.\\.'6d", 7 }), ".....7" }),
        ({ ({ "%05d", -3 }), "000-3" }),
        ({ ({ "%05d", 42 }), "00042" }),
        ({ ({ "%010d", 42 }), "0000000042" }),
        ({ ({ "%+05d", 42 }), "00+42" }),
        ({ ({ "%-05d|", 42 }), "42000|" }),
        ({ ({ "%|05d|", 42 }), "00420|" }),
        ({ ({ "%'-'|11s", "mid" }), "----mid" }),
        // integers
        ({ ({ "%d", 42 }), "42" }),
        ({ ({ "%i", -7 }), "-7" }),
        ({ ({ "%d", -2147483648 }), "-2147483648" }),
        ({ ({ "%5d", -3 }), "   -3" }),
        ({ ({ "%-5d|", -3 }), "-3   |" }),
        ({ ({ "% d", 5 }), " 5" }),
        ({ ({ "%+d", 5 }), "+5" }),
        ({ ({ "%+d", -5 }), "-5" }),
        ({ ({ "%+ d", 5 }), "5" }),
        ({ ({ "%.3d", 5 }), "005" }),
        ({ ({ "%c", 65 }), "A" }),
        ({ ({ "%3c", 66 }), "  B" }),
        ({ ({ "%o", 8 }), "10" }),
        ({ ({ "%x", 255 }), "ff" }),
        ({ ({ "%X", 255 }), "FF" }),
        ({ ({ "%x", -1 }), "ffffffff" }),
        // floats
        ({ ({ "%f", 1.5 }), "1.500000" }),
        ({ ({ "%.2f", 3.14159 }), "3.14" }),
        ({ ({ "%8.3f", 2.0 }), "   2.000" }),
        ({ ({ "%-8.1f|", -2.25 }), "-2.2    |" }),
        ({ ({ "%+.1f", 2.0 }), "+2.0" }),
        // arrays
        ({ ({ "%@-4d", ({ 1, 2, 3 }) }), "1   2   3" }),
        ({ ({ "%@-4d|", ({ 1, 2, 3 }) }), "1   2   3   |" }),
        ({ ({ "%@s", ({ "a", "b" }) }), "ab" }),
        ({ ({ "%@3s", ({ "a", "b" }) }), "  a  b" }),
        ({ ({ "%@|5s|", ({ "a", "b" }) }), "  a    b  |" }),
        ({ ({ "[%@d]", ({ }) }), "[]" }),
        ({ ({ "%@O", ({ 1, "x" }) }), "1\"x\"" }),
        // the value printer
        ({ ({ "%O", 0 }), "0" }),
        ({ ({ "%O", -5 }), "-5" }),
        ({ ({ "%O", 1.5 }), "1.5" }),
        ({ ({ "%O", 0.1 }), "0.1" }),
        ({ ({ "%O", "a\"b\n" }), "\"a\"b\n\"" }),
        ({ ({ "%O", ({ }) }), "({ })" }),
        ({ ({ "%O", ([ ]) }), "([ ])" }),
        ({ ({ "%O", ({ 1, ([ "a": 2 ]) }) }),
           "({ /* sizeof() == 2 */\n  1,\n  ([ /* sizeof() == 1 */\n    \"a\" : 2,\n  ])\n})" }),
        ({ ({ "%O", ([ 1: ({ 2 }) ]) }),
           "([ /* sizeof() == 1 */\n  1 : ({ /* sizeof() == 1 */\n      2\n    }),\n])" }),
        ({ ({ "%O", ({ ({ 1 }), "s" }) }),
           "({ /* sizeof() == 2 */\n  ({ /* sizeof() == 1 */\n    1\n  }),\n  \"s\"\n})" }),
        ({ ({ "%O", (: sizeof :) }), "(: sizeof :)" }),
        ({ ({ "%O", (: explode, "a" :) }), "(: explode, \"a\" :)" }),
        ({ ({ "%O", allocate_buffer(3) }), "<buffer>" }),
        ({ ({ "%O", this_object() }), "t/sprintf" }),
        ({ ({ "%-6O|", "ab" }), "\"ab\"  |" }),
        ({ ({ "%8O", ({ }) }), "   ({ })" }),
        ({ ({ "%.3O", "abcdef" }), "\"ab" }),
    });

    // fmt() runs here, outside a catch, so a row whose format raises an error ends the test. Such
    // rows belong in errors().
    foreach (mixed *c in table)
        check("sprintf " + shown(c[0]), fmt(c[0]), c[1]);
}

// In column mode the text is wrapped at blanks, a word that is too long is cut, and later lines
// start under the column. A precision sets the wrapping width apart from the field size, so
// "%-=10.5s" breaks after five characters. In table mode the precision is the number of columns:
// "%-#12.3s" makes three of width 4, and six entries fill two rows. Entries longer than a column
// are cut, so "abcdefgh" in "%-#8.2s" becomes "abcd". A newline at the end adds no empty entry.
void layouts() {
    // ({ ({ format, arguments... }), result })
    mixed *table = ({
        // columns
        ({ ({ "%-=10s", "the quick brown fox" }), "the quick\nbrown fox" }),
        ({ ({ "ab %-=9s", "the quick brown fox" }), "ab the quick\n   brown fox" }),
        ({ ({ "%=9s", "the quick brown fox" }), "the quick\nbrown fox" }),
        ({ ({ "%-=5s %-=5s", "aaaaa bbbbb", "11111 22222" }), "aaaaa 11111\nbbbbb 22222" }),
        ({ ({ "%-=4s", "abcdefghij" }), "abcd\nefgh\nij" }),
        ({ ({ "%-=5s\nend", "ab cd ef gh" }), "ab cd\nef gh\nend" }),
        ({ ({ "%-=10s", "ab\ncd" }), "ab\ncd" }),
        ({ ({ "%-=10.5s", "ab cd ef" }), "ab cd\nef" }),
        ({ ({ "%-=5s|", "aaaaa bbb" }), "aaaaa|\nbbb" }),
        ({ ({ "%-=5s", "ab\n  cd" }), "ab\n  cd" }),
        ({ ({ "%=7s|", "ab cd ef" }), "  ab cd|\n     ef" }),
        ({ ({ "%|=7s|", "ab cd ef" }), " ab cd |\n   ef" }),
        ({ ({ "%-=7s|", "ab cd ef" }), "ab cd  |\nef" }),
        // tables: columns run down, then across
        ({ ({ "%-#12.3s", "a\nb\nc\nd\ne\nf" }), "a   c   e\nb   d   f" }),
        ({ ({ "%-#12s", "a\nb\nc\nd\ne\nf" }), "a   c   e\nb   d   f" }),
        ({ ({ "%-#20s", "a\nb\nc\nd" }), "a  b  c  d" }),
        ({ ({ "%-#10s", "one\ntwo\nthree" }), "one\ntwo\nthree" }),
        ({ ({ "%-#12.3s", "a\nb\nc\n" }), "a   b   c" }),
        ({ ({ "%-#9s", "ab\ncd\nef\ngh" }), "ab  ef\ncd  gh" }),
        ({ ({ "%#9s", "ab\ncd\nef\ngh" }), "  ab  ef\n  cd  gh" }),
        ({ ({ "%-#8.2s", "abcdefgh\nxy\nz\nw" }), "abcdz\nxy  w" }),
        // a pad string pads every column and fills the exhausted ones
        ({ ({ "%-#'.'12.3s|", "a\nb\nc\nd\ne" }), "a...c...e...|\nb...d......." }),
    });

    // The same loop as in directives(); the newlines in a wanted result are part of the
    // comparison.
    foreach (mixed *c in table)
        check("sprintf " + shown(c[0]), fmt(c[0]), c[1]);
}

void errors() {
    // s and n are mixed so that the wrong type is found by sprintf() when it runs. cyclic starts
    // with one element, which gives the array a place to hold itself.
    mixed s = "x", n = 1, cyclic = ({ 0 });
    // ({ expression, error })
    mixed *table;

    cyclic[0] = cyclic;
    // Each sprintf() runs while the table is being built, and its catch leaves the error text in
    // the row. s must still be "x" at this point, as it is used again for other text after the
    // loop.
    table = ({
        ({ catch (sprintf("%d")), ERR("More arguments specified than passed.", 0) }),
        ({ catch (sprintf("%d %d %s", 1, 2)), ERR("More arguments specified than passed.", 2) }),
        ({ catch (sprintf("%s", n)), ERR("Incorrect argument to type %s.", 0) }),
        ({ catch (sprintf("%d %s", 1, ({ }))), ERR("Incorrect argument to type %s.", 1) }),
        ({ catch (sprintf("%d", s)), "*ERROR: (s)printf(): Incorrect argument type to %d.\n" }),
        ({ catch (sprintf("%x", 1.5)), "*ERROR: (s)printf(): Incorrect argument type to %x.\n" }),
        ({ catch (sprintf("%f", n)), "*ERROR: (s)printf(): Incorrect argument type to %f.\n" }),
        ({ catch (sprintf("%*d", s, 1)), ERR("Incorrect argument type to *.", 0) }),
        ({ catch (sprintf("%.d", 1)), ERR("Expected presision not found.", 0) }),
        ({ catch (sprintf("%=s", "x")), ERR("Column/table mode requires a field size.", 0) }),
        ({ catch (sprintf("%#s", "x")), ERR("Column/table mode requires a field size.", 0) }),
        ({ catch (sprintf("%5", 1)), ERR("!feature - undefined type!", 0) }),
        ({ catch (sprintf("%y", 1)), ERR("!feature - undefined type!", 0) }),
        ({ catch (sprintf("%'ab", 1)), ERR("Unexpected end of format string.", 0) }),
        ({ catch (sprintf("%''s", "x")), ERR("Null pad string specified.", 0) }),
        ({ catch (sprintf("%@d", 1)), ERR("Array expected.", 0) }),
        ({ catch (sprintf("%@d", ({ 1, "x" }))), "*ERROR: (s)printf(): Incorrect argument type to %d.\n" }),
        ({ catch (sprintf("%70000s", "x")), ERR("BUFF_SIZE overflowed...", 0) }),
        ({ catch (sprintf("%s", repeat_string("x", 65536))), ERR("BUFF_SIZE overflowed...", 0) }),
    });

    foreach (mixed *e in table)
        check("sprintf error " + replace_string(e[1], "\n", " "), e[0], e[1]);
    // Following the array into itself would never end, so the printer has to stop at some depth
    // and write "..." there. The length limit makes sure that it stops early.
    s = sprintf("%O", cyclic);
    check("a value holding itself prints within bounds", ({ strsrch(s, "...") > 0, strlen(s) < 1000 }),
          ({ 1, 1 }));
    // Breaks the loop by hand, since an array that refers to itself keeps its own reference count
    // above zero and would not be freed.
    cyclic[0] = 0;
    check("a format that is no string", catch (sprintf(n)),
          "*Bad argument 1 to sprintf()\nExpected: string Got: 1.\n");
    // This is the upper limit exactly: 65535 characters pass, while the table above has 65536
    // raising the overflow error.
    check("the longest result", strlen(sprintf("%s", repeat_string("x", 65535))), 65535);
    // The errors above stopped sprintf() in the middle of its work. This call shows that nothing
    // left over from them gets into the next result.
    check("sprintf works after an error", sprintf("%-3d|%s", 1, "ok"), "1  |ok");
    // Without a this_player() there is nobody to print to, and printf() must then return without
    // an error.
    check("printf without a command giver", ({ this_player(), catch (printf("%d\n", 1)) }), ({ 0, 0 }));
}

void run() {
    directives();
    layouts();
    errors();
}
