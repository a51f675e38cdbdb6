// strings.c — the string efuns: case changes, comparison, search,
// replacement, repetition, plurals and colour codes with word wrap.
#include <check.h>

// "maximum string length" in config.velmor
#define MAX_STRING 200000

// The size of a strcmp result carries no meaning, only its sign, so this folds it to -1, 0 or 1.
// For x of 0 or above the comparison x > 0 is itself the result: 7 gives 1 and 0 gives 0.
int sign(int x) { return x < 0 ? -1 : x > 0; }

// The printed form of a value with its bytes of 128 and above as \x escapes,
// so that the names of the checks stay plain ASCII.
string shown(mixed v) {
    // An array is taken apart and each element comes back through this function, so strings at any
    // depth get their escapes. The pieces are joined on one line, as in ({ "abc", "b" }).
    if (arrayp(v))
        return "({ " + implode(map(v, (: shown :)), ", ") + " })";
    // Exploding by the empty string gives one-character strings, and $1[0] is the byte value of
    // each. The byte 0xe9 is 233, so it becomes the four characters \xe9, and a newline becomes a
    // backslash and an n. Other characters pass through, including the quotes that %O puts round a
    // string.
    return implode(map(explode(sprintf("%O", v), ""),
                       (: $1[0] >= 128 ? sprintf("\\x%02x", $1[0]) :
                          $1 == "\n" ? "\\n" : $1 :)), "");
}

// Each row drives three efuns with the same text, so a new row needs all three results even where
// a function should change nothing.
void cases() {
    // ({ text, capitalize, lower_case, upper_case })
    mixed *table = ({
        ({ "", "", "", "" }),
        ({ "abc", "Abc", "abc", "ABC" }),
        ({ "Hello, World! 42", "Hello, World! 42", "hello, world! 42", "HELLO, WORLD! 42" }),
        ({ "1abc", "1abc", "1abc", "1ABC" }),
        // the neighbours of the letters are no letters
        ({ "@[`{", "@[`{", "@[`{", "@[`{" }),
        ({ "`aZ", "`aZ", "`az", "`AZ" }),
        // bytes of 128 and above are left alone
        ({ "\xe9t\xc9", "\xe9t\xc9", "\xe9t\xc9", "\xe9T\xc9" }),
        ({ "\xe1\xff", "\xe1\xff", "\xe1\xff", "\xe1\xff" }),
        ({ "\xe1Q", "\xe1Q", "\xe1q", "\xe1Q" }),
    });
    // The text has a small first letter and a capital further on, so each of the three efuns has
    // something to change: "MIXED CASE", "Mixed Case" and "mixed case".
    string shared = "mixed Case";
    string changed;

    foreach (mixed *c in table) {
        // The efun:: prefix calls the driver's own function even where a simul_efun of the same
        // name exists.
        check("capitalize " + shown(c[0]), efun::capitalize(c[0]), c[1]);
        check("lower_case " + shown(c[0]), lower_case(c[0]), c[2]);
        check("upper_case " + shown(c[0]), upper_case(c[0]), c[3]);
    }
    // The three results are dropped on purpose. What counts is that none of the calls writes into
    // the string that shared still holds.
    changed = upper_case(shared);
    changed = efun::capitalize(shared);
    changed = lower_case(shared);
    check("case changes leave other holders alone", shared, "mixed Case");
}

void compare() {
    // ({ a, b, sign of strcmp })
    mixed *table = ({
        ({ "abc", "abc", 0 }), ({ "abc", "abd", -1 }), ({ "abd", "abc", 1 }),
        ({ "ab", "abc", -1 }), ({ "", "a", -1 }), ({ "", "", 0 }),
        ({ "B", "a", -1 }),
        // bytes compare unsigned
        ({ "\xe9", "z", 1 }),
    });
    // The row with \xe9 against "z" depends on unsigned bytes: 233 is above 122, while the same
    // byte read as signed would be -23 and turn the sign round.
    foreach (mixed *c in table)
        check("strcmp " + shown(c[0]) + " " + shown(c[1]), sign(strcmp(c[0], c[1])), c[2]);
}

// The second column may be a string or a character code. Both the empty string and the int 0 find
// nothing and give -1. A backward search returns the highest index at which the whole text fits,
// so "aa" in "aaa" gives 1, though that match overlaps the one at 0.
void search() {
    // ({ text, what, reverse, index })
    mixed *table = ({
        ({ "abcabc", "bc", 0, 1 }), ({ "abcabc", "bc", 1, 4 }),
        ({ "abcabc", 'c', 1, 5 }), ({ "abcabc", 'c', 0, 2 }),
        ({ "abcabc", 'a', 1, 3 }), ({ "abcabc", 'a', 0, 0 }),
        ({ "abcabc", "abc", 0, 0 }), ({ "abcabc", "abc", 1, 3 }),
        ({ "abcabc", "abcabc", 0, 0 }), ({ "abcabc", "abcabc", 1, 0 }),
        ({ "abc", "c", 0, 2 }), ({ "abc", "a", 1, 0 }),
        ({ "abc", "bc", 1, 1 }), ({ "aaa", "aa", 0, 0 }), ({ "aaa", "aa", 1, 1 }),
        ({ "abcabc", "", 0, -1 }), ({ "abcabc", "", 1, -1 }),
        ({ "abcabc", 0, 0, -1 }), ({ "abcabc", 0, 1, -1 }),
        ({ "abc", "abcd", 0, -1 }), ({ "abc", "abcd", 1, -1 }),
        ({ "abc", "x", 0, -1 }), ({ "abc", 'x', 1, -1 }), ({ "", "a", 0, -1 }),
        ({ "abcabd", "abd", 0, 3 }), ({ "abdabc", "abd", 1, 0 }),
        ({ "x\xe9y", '\xe9', 0, 1 }),
    });
    foreach (mixed *c in table)
        check(sprintf("strsrch %s %s %d", shown(c[0]), shown(c[1]), c[2]), strsrch(c[0], c[1], c[2]), c[3]);
    // "abab" holds "b" at 1 and at 3, so the answer 1 can only come from a forward search.
    check("strsrch defaults to forward", strsrch("abab", "b"), 1);
}

// The last two arguments choose occurrences, counted from 1. With 2 and 3, "aaaa" becomes "abba".
// A single number is the last one to replace, so 2 gives "bbaa". A last of 0 sets no upper end, so
// 3 and 0 give "aabb", and a range that runs backwards, such as 3 and 2, changes nothing.
// Occurrences outside the range still count and still use up their text: in "aaaaa" the second
// "aa" starts at 2, which gives "aaba".
void replace() {
    // ({ arguments, result })
    mixed *table = ({
        ({ ({ "aaaa", "a", "b", 2, 3 }), "abba" }),
        ({ ({ "aaaa", "a", "b", 0, 0 }), "bbbb" }),
        ({ ({ "aaaa", "a", "b" }), "bbbb" }),
        ({ ({ "aaaa", "a", "b", 2 }), "bbaa" }),
        ({ ({ "aaaa", "a", "b", 3, 0 }), "aabb" }),
        ({ ({ "aaaa", "a", "b", 3, 2 }), "aaaa" }),
        ({ ({ "aaaa", "a", "b", 4, 9 }), "aaab" }),
        ({ ({ "aaaa", "a", "b", 5, 9 }), "aaaa" }),
        ({ ({ "abc", "", "x" }), "abc" }),
        ({ ({ "abc", "xy", "z" }), "abc" }),
        ({ ({ "ab", "abc", "z" }), "ab" }),
        // occurrences never overlap
        ({ ({ "aaa", "aa", "b" }), "ba" }),
        ({ ({ "aaaaa", "aa", "b", 2, 2 }), "aaba" }),
        ({ ({ "abcabcab", "cab", "X" }), "abXX" }),
        ({ ({ "the cat sat on the mat", "at", "og" }), "the cog sog on the mog" }),
        ({ ({ "abab", "ab", "xyz", 2, 2 }), "abxyz" }),
        ({ ({ "abab", "ab", "xyz", 1 }), "xyzab" }),
        ({ ({ "abcabc", "bc", "" }), "aa" }),
        ({ ({ "aXbXc", "X", "--" }), "a--b--c" }),
        ({ ({ "XaX", "X", "" }), "a" }),
        ({ ({ "hello world", "o", "0", 1, 1 }), "hell0 world" }),
        ({ ({ "hello world", "world", "there" }), "hello there" }),
        ({ ({ "x\xe9\xe9y\xe9\xe9", "\xe9\xe9", "-" }), "x-y-" }),
    });
    // Declared mixed so that the string gets past the compiler's type check and meets the check
    // made at run time.
    mixed bad = "x";
    string shared = "aaaa", changed;
    // Half the maximum, 100000 characters, so that doubling every letter lands exactly on the
    // limit.
    string long_a = repeat_string("a", MAX_STRING / 2);

    // A row holds its arguments as an array, and do_replace turns them back into a real argument
    // list of the same length.
    foreach (mixed *c in table)
        check("replace_string " + shown(c[0]), call_other(this_object(), "do_replace", c[0]), c[1]);

    changed = replace_string(shared, "a", "b", 2, 2);
    check("replace_string leaves other holders alone", shared, "aaaa");
    check("replace_string, argument 4 not an int", catch (replace_string("a", "a", "b", bad)),
          "*Bad argument 4 to replace_string()\nExpected: int Got: \"x\".\n");
    check("replace_string, argument 5 not an int", catch (replace_string("a", "a", "b", 1, bad)),
          "*Bad argument 5 to replace_string()\nExpected: int Got: \"x\".\n");
    // Going through a function pointer leaves the argument count to be checked at run time, where
    // catch can pick up the error.
    check("six arguments to replace_string",
          catch (evaluate((: replace_string :), "a", "a", "b", 1, 2, 3)),
          "*Too many args to replace_string.\n");

    // A result that would reach the maximum length is the undefined zero.
    check("replace_string reaching the maximum length",
          undefinedp(replace_string(long_a, "a", "bb")), 1);
    // Dropping one letter leaves 99999, which double to 199998.
    check("replace_string just below the maximum length",
          strlen(replace_string(long_a[1..], "a", "bb")), MAX_STRING - 2);
    // The added "c" is not replaced, so the result is 199998 + 1 = 199999, the longest that still
    // succeeds.
    check("replace_string one below the maximum length",
          strlen(replace_string(long_a[1..] + "c", "a", "bb")), MAX_STRING - 1);
    // Only ten letters are doubled, each adding one character: 100000 + 10. A limit worked out
    // from all occurrences instead of those in the range would refuse this.
    check("replace_string of a long text within a range",
          strlen(replace_string(long_a, "a", "bb", 1, 10)), MAX_STRING / 2 + 10);
    // The text is 99999 + 100000 = 199999 letters: 99999 pairs shrink to one letter each and the
    // odd last one stays, which makes 100000.
    check("replace_string shrinking a long text",
          strlen(replace_string(long_a[1..] + long_a, "aa", "a")), MAX_STRING / 2);
}

// The call must pass exactly as many arguments as the row has, since leaving out the range is
// itself one of the things tested. Any size other than 3 or 4 is treated as 5.
mixed do_replace(mixed *a) {
    switch (sizeof(a)) {
    case 3: return replace_string(a[0], a[1], a[2]);
    case 4: return replace_string(a[0], a[1], a[2], a[3]);
    }
    return replace_string(a[0], a[1], a[2], a[3], a[4]);
}

void repeat() {
    // ({ text, count, result })
    mixed *table = ({
        ({ "ab", 3, "ababab" }), ({ "ab", 1, "ab" }), ({ "ab", 0, "" }),
        ({ "ab", -2, "" }), ({ "", 5, "" }), ({ "x", 4, "xxxx" }),
        ({ "ab", -2147483648, "" }),
    });
    // A count of 0 or below gives the empty string. The row with -2147483648 matters because that
    // value has no positive counterpart in 32 bits.
    foreach (mixed *c in table)
        check(sprintf("repeat_string %O %d", c[0], c[1]), repeat_string(c[0], c[1]), c[2]);

    // Past the maximum length the result is cut to the whole copies that fit.
    check("repeat_string cut at the maximum length",
          strlen(repeat_string("abc", MAX_STRING)), MAX_STRING / 3 * 3);
    // 66666 copies make 199998 characters. A cut at exactly 200000 would leave "ab" over, and the
    // last three characters would be "cab".
    check("repeat_string cut keeps whole copies",
          repeat_string("abc", MAX_STRING)[<3..], "abc");
    // Seven times this count does not fit in 32 bits, so a length multiplied out before the limit
    // is applied would go wrong. The expected length is 28571 * 7 = 199997.
    check("repeat_string with the largest count",
          strlen(repeat_string("abcdefg", 2147483647)), MAX_STRING / 7 * 7);
    // One copy is 100001 characters and two would be 200002, so a single copy is left.
    check("repeat_string of a text over half the maximum",
          strlen(repeat_string(repeat_string("z", MAX_STRING / 2 + 1), 2)), MAX_STRING / 2 + 1);
}

void plurals() {
    // Each word is a key and can appear only once; a second entry for it would not add a check. A
    // leading article is dropped, but "a" alone is a word and gives "as". In a phrase the part
    // before " of " takes the plural. Added endings are in small letters whatever the case of the
    // word, as in "KNIves" and "BOXes".
    mapping table = ([
        "": 0,
        // from the examples
        "a knife": "knives", "an ox": "oxen", "bag of holding": "bags of holding",
        "sheep": "sheep", "glass": "glasses", "fly": "flies", "boy": "boys",
        "box": "boxes", "wolf": "wolves",
        // articles and phrases
        "A dog": "dogs", "An apple": "apples", "a big red mouse": "big red mice",
        "an elf of the woods": "elves of the woods", "ant": "ants", "and": "ands",
        "a": "as", "piece of a pie": "pieces of a pie",
        // the irregular words
        "are": "is", "bus": "buses", "child": "children", "die": "dice", "deer": "deer",
        "fish": "fish", "mackerel": "mackerel", "moose": "moose", "do": "does",
        "dynamo": "dynamos", "fife": "fifes", "gum": "gums", "human": "humans",
        "safe": "safes", "shaman": "shamans", "foot": "feet", "goose": "geese",
        "go": "goes", "have": "has", "index": "indices", "louse": "lice",
        "mouse": "mice", "matrix": "matrices", "ox": "oxen", "sphinx": "sphinges",
        "thief": "thieves", "tooth": "teeth", "vax": "vaxen", "was": "were",
        // whole words only, compared without regard to case
        "Foot": "Feet", "Mouse": "Mice", "A Child": "Children", "oxo": "oxoes", "boxer": "boxers",
        // the endings
        "wife": "wives", "KNIFE": "KNIves", "staff": "staves", "leaf": "leaves",
        "chief": "chiefs", "church": "churches", "dish": "dishes", "bath": "baths",
        "stadium": "stadia", "woman": "women", "man": "men", "Roman": "Romen", "MAN": "MANs",
        "potato": "potatoes", "fox": "foxes", "BOX": "BOXes", "axis": "axes",
        "cactus": "cacti", "gas": "gasses", "lens": "lenses", "kiss": "kisses",
        "city": "cities", "day": "days", "key": "keys", "quiz": "quizzes",
        "waltz": "waltzes", "cat": "cats", "tree": "trees",
        // one-letter words
        "f": "fs", "y": "ys", "s": "ses", "x": "xes", "z": "zes", "o": "oes",
        "e": "es",
    ]);
    // The plural is mixed because the empty word gives 0 and not a string.
    foreach (string word, mixed plural in table)
        check("pluralize " + word, pluralize(word), plural);
    check("pluralize cuts at the maximum length",
          strlen(pluralize(repeat_string("a", MAX_STRING))), MAX_STRING);
    // The head noun is the run of x before " of ", so "es" goes in there and not at the end. The
    // last nine characters are enough to show it.
    check("pluralize of a long phrase",
          pluralize("big " + repeat_string("x", 1000) + " of y")[<9..], "xxes of y");
}

void colours() {
    // N holds an int and BLUE is absent; in both cases the name itself is printed as text. L
    // expands from one letter to 20 characters, which the checks of the maximum length rely on.
    mapping codes = ([ "RED": "<r>", "RESET": "</r>", "B": "<b>", "N": 7,
                       "L": repeat_string("x", 20) ]);
    // ({ text, wrap, indent, result }); a wrap of 0 means none
    mixed *table = ({
        ({ "%^RED%^hi%^RESET%^", 0, 0, "<r>hi</r>" }),
        ({ "%^BLUE%^hi", 0, 0, "BLUEhi" }),
        ({ "%^N%^x", 0, 0, "Nx" }),
        ({ "plain text", 0, 0, "plain text" }),
        ({ "a%^%^b%^", 0, 0, "ab" }),
        ({ "%^RED%^%^B%^x%^RESET", 0, 0, "<r><b>x</r>" }),
        ({ "x%^y", 0, 0, "xy" }),
        ({ "%^", 0, 0, "" }),
        ({ "%", 0, 0, "%" }),
        // wrapping at the last space, or in a word without one
        ({ "the quick brown fox", 10, 0, "the quick\nbrown fox" }),
        ({ "abcdefghij", 4, 0, "abcd\nefgh\nij" }),
        ({ "abc de", 6, 0, "abc de" }),
        ({ "abc def", 6, 0, "abc\ndef" }),
        ({ "aaa bbb ccc ddd", 8, 2, "aaa bbb\n  ccc\n  ddd" }),
        // codes take no width and move on with their word
        ({ "%^RED%^abc def%^RESET%^", 5, 0, "<r>abc\ndef</r>" }),
        ({ "abc %^B%^def", 5, 0, "abc\n<b>def" }),
        ({ "ab %^B%^cd ef", 6, 0, "ab <b>cd\nef" }),
        // newlines end a line; the indent follows unless the text ends
        ({ "ab\ncd", 10, 2, "ab\n  cd" }),
        ({ "ab\n", 10, 2, "ab\n" }),
        ({ "ab\n%^RED%^", 10, 2, "ab\n<r>" }),
        // a width of 1 counts as 2; an indent too large becomes width - 2
        ({ "abcde", 1, 0, "ab\ncd\ne" }),
        ({ "abcdefgh", 6, 9, "abcdef\n    gh" }),
        ({ "abcdefgh", 6, -3, "abcdef\n    gh" }),
        ({ "abcdefgh", 6, 5, "abcdef\n    gh" }),
        ({ "abcdefgh", 6, 4, "abcdef\n    gh" }),
        ({ "abcdefgh", 6, 3, "abcdef\n   gh" }),
        // a width of 0 or below does not wrap, whatever the indent
        ({ "abc def ghi", 0, 0, "abc def ghi" }),
        ({ "abcdefghij", -5, 0, "abcdefghij" }),
        ({ "%^RED%^abcdefgh", -1, 0, "<r>abcdefgh" }),
        ({ "ab\ncd efgh", -1, 4, "ab\ncd efgh" }),
        ({ "ab\ncd efgh", 0, 4, "ab\ncd efgh" }),
    });
    // The wrap counts the indent as part of the width. In "aaa bbb ccc ddd" at 8 with an indent of
    // 2, "  ccc" takes 5 and " ddd" would bring it to 9, so ddd gets a line of its own.
    foreach (mixed *c in table)
        check(sprintf("terminal_colour %s %d %d", shown(c[0]), c[1], c[2]),
              terminal_colour(c[0], codes, c[1], c[2]), c[3]);
    check("terminal_colour without a wrap", terminal_colour("%^B%^x", codes), "<b>x");
    check("terminal_colour with a wrap only", terminal_colour("ab cd", codes, 3), "ab\ncd");
    // The input is 40000 codes of 5 characters, which just fits in a string, and would expand to
    // 800000.
    check("terminal_colour cuts at the maximum length",
          strlen(terminal_colour(repeat_string("%^L%^", MAX_STRING / 5), codes)), MAX_STRING);
    // Here 33333 groups of 21 visible and code characters pass the limit even before any line
    // breaks and indents are added.
    check("terminal_colour cuts a wrapped text at the maximum length",
          strlen(terminal_colour(repeat_string("%^L%^a", MAX_STRING / 6), codes, 5, 2)), MAX_STRING);
}

// The argument checks of the dispatcher.
void arguments() {
    // One value of each wrong type, held in mixed variables. The empty mapping doubles as a valid
    // second argument of terminal_colour, so that the error comes from the argument after it.
    mixed f = 1.5, s = "x", m = ([ ]);
    // The calls run while the table is being built, and each catch leaves its message in the row.
    mixed *table = ({
        ({ catch (strsrch("abc", f)), "*Bad argument 2 to strsrch()\nExpected: int or string Got: 1.5.\n" }),
        ({ catch (strsrch("abc", "b", s)), "*Bad argument 3 to strsrch()\nExpected: int Got: \"x\".\n" }),
        ({ catch (terminal_colour("a", m, s)), "*Bad argument 3 to terminal_colour()\nExpected: int Got: \"x\".\n" }),
        ({ catch (terminal_colour("a", m, 5, s)), "*Bad argument 4 to terminal_colour()\nExpected: int Got: \"x\".\n" }),
        ({ catch (terminal_colour("a", s)), "*Bad argument 2 to terminal_colour()\nExpected: mapping Got: \"x\".\n" }),
        ({ catch (repeat_string(f, 2)), "*Bad argument 1 to repeat_string()\nExpected: string Got: 1.5.\n" }),
        ({ catch (lower_case(m)), "*Bad argument 1 to lower_case()\nExpected: string Got: ([ ]).\n" }),
    });
    // The expected message serves as the name of the check, with its newlines made spaces to keep
    // the name on one line.
    foreach (mixed *e in table)
        check("argument error " + replace_string(e[1], "\n", " "), e[0], e[1]);
}

// The groups share no variables, so their order is free. An error outside a catch would end the
// run and skip the groups after it.
void run() {
    arguments();
    cases();
    compare();
    search();
    replace();
    repeat();
    plurals();
    colours();
}
