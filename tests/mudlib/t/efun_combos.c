// efun_combos.c — efuns fed each other's results and unusual but legal
// inputs: bytes of 128 and above, texts near the maximum length, sprintf
// results taken apart again, arrays and mappings that hold themselves,
// keys of every kind, buffers read back as strings, conversions of all of
// these, bit strings at the configured limit and the ends of the clock.
#include <check.h>

// config.velmor
#define MAX_STRING 200000
// config.c expects the same number from get_config(14 + 11). The sizes expected below are computed
// from these limits, so they must follow the configuration the world runs with.
#define MAX_ARRAY 15000
#define MAX_BUFFER 400000
#define MAX_BITS 1200
// Written as a difference because 2147483648 alone is one past the largest int.
#define INT_MIN (-2147483647 - 1)
#define INT_MAX 2147483647
// A value that holds itself is not recognised as such by copy(); it runs into this depth limit and
// ends in an error.
#define DEEP "*Mappings, arrays and/or classes nested too deep (25) for copy()\n"

class pair {
    int a;
    mixed b;
}

// The member that will hold the instance itself comes first and the 1 second, the layout that
// self_pair_text() describes.
class cell {
    mixed first;
    int second;
}

// Inputs that the callbacks below take away from under the efun.
mixed *ga;
// The checks store a fresh value here and pass it straight on, so once the callback sets the
// variable to 0 only the efun's own hold keeps the value alive.
mapping gm;

mixed clear_add(mixed a, mixed b) { ga = 0; return a + b; }
// Clears both globals, so that it serves filter() over an array as well as over a mapping.
int clear_keep(mixed x) { ga = 0; gm = 0; return 1; }
int clear_cmp(int a, int b) { ga = 0; return a - b; }
mixed clear_key(int x) { ga = 0; return x % 2; }
mixed clear_value(mixed k, mixed v) { gm = 0; return v * 2; }

// Fails on 2 or "b", which stand in the middle of the inputs, so the efun is stopped with part of
// its work done. Other values come back unchanged and can serve as keys or for sorting.
mixed boom(mixed x) {
    if (x == 2 || x == "b")
        error("boom\n");
    return x;
}

string spaces(int n) { return repeat_string(" ", n); }

// Callbacks named by string.
int keep_even(mixed k, int v, int extra) { return (v + extra) % 2 == 0; }
// Extra arguments follow the ones the efun supplies itself: with 1 under "a" and an extra 5 the
// new value is 6.
int add_to(mixed k, int v, int n) { return v + n; }
int twice_plus(int x, int n) { return 2 * x + n; }
// Asked by unique_array() of the objects themselves. The number 5 in that check has no such
// function and is left out.
int ukey() { return 1; }

// The printed form of ({ a }) where a is that array itself, from `indent`
// on: the printer gives up with "..." past an indent of 20.
string self_array_text(int indent) {
    // The levels at indents 0, 2 and so on up to 20 are written out, eleven in all, and the
    // twelfth is "...".
    if (indent > 20)
        return "...";
    return spaces(indent) + "({ /* sizeof() == 1 */\n" + self_array_text(indent + 2) + "\n" +
           spaces(indent) + "})";
}

// The printed form of ([ "me" : m ]) where m is that mapping.  A value is
// printed without its leading spaces and followed by ",\n", except where
// the printer gives up: there it writes "..." and nothing else.
string self_value_text(int indent, int no_indent, int trailing) {
    // A nested mapping is indented by 4 but its key by 2. At indent 20 the key would stand at 22
    // and the value at 24, so both become "..." on that level.
    if (indent > 20)
        return "...";
    return (no_indent ? "" : spaces(indent)) + "([ /* sizeof() == 1 */\n" +
           (indent + 2 > 20 ? "..." : spaces(indent + 2) + "\"me\"") + " : " +
           self_value_text(indent + 4, 1, 1) + spaces(indent) + "])" + (trailing ? ",\n" : "");
}

// The printed form of ([ m : 1 ]) where m is that mapping.
string self_key_text(int indent) {
    // Here the nesting is in the key, which moves by 2, while the value 1 is judged at 4. At
    // indent 18 the key is thus still printed in full and the value is already "...".
    if (indent > 20)
        return "...";
    return spaces(indent) + "([ /* sizeof() == 1 */\n" + self_key_text(indent + 2) + " : " +
           (indent + 4 > 20 ? "..." : "1,\n") + spaces(indent) + "])";
}

// The printed form of ({ a, 1 }) where a is that array, and of a class
// (c, 1) where c is that class, up to the separator after a member the
// printer gives up on (see pair_text()).
string self_pair_text(int indent, string open, string close) {
    // open and close are the only differences between an array and a class, so one function serves
    // both.
    if (indent > 20)
        return "...";
    return spaces(indent) + open + (indent + 2 > 20 ? "..." : self_pair_text(indent + 2, open, close) + ",\n") +
           (indent + 2 > 20 ? "..." : spaces(indent + 2) + "1") + "\n" + spaces(indent) + close;
}

// The printed form of v, with a ",\n" right after a "..." dropped.
string pair_text(mixed v) {
    // The expected text from self_pair_text() has no separator after the dots, so the real one is
    // brought to the same form.
    return replace_string(sprintf("%O", v), "...,\n", "...");
}

void strings() {
    string hi = "\x80\xe9\xff", s, t;
    // longtext is exactly the maximum of 200000 characters. odd is one shorter and starts with an
    // "x", so that its first piece is not empty.
    string longtext = repeat_string("ab", MAX_STRING / 2), odd = "x" + repeat_string("ab", 99999);
    mixed r;
    int *chars;
    int i;

    // bytes of 128 and above
    check("explode at a high byte", explode("a\xff" "b\xff\xff" "c", "\xff"), ({ "a", "b", "", "c" }));
    // Literals are split where a hex digit such as b would follow an escape, as it would otherwise
    // be read as part of the number.
    check("implode with a high-byte delimiter", implode(({ "a", "b" }), "\xe9\xe9"), "a\xe9\xe9" "b");
    check("explode of high bytes into characters", map(explode(hi, ""), (: $1[0] :)), ({ 128, 233, 255 }));
    check("characters of high bytes", ({ hi[0], hi[<1], hi[1..1][0] }), ({ 128, 255, 233 }));
    check("member_array of a high byte in a string", member_array(255, hi), 2);
    check("strsrch of a high byte given as a number", strsrch(hi, 233), 1);
    // The matches at 0 and 1 overlap; searching backwards must find the later one.
    check("strsrch backwards for a pair of high bytes", strsrch("\xff\xff\xff", "\xff\xff", 1), 1);
    // Bytes count as 0 to 255 when sorted: 65, 122, 128, 233. Taken as signed they would come
    // before the letters.
    check("sort_array of strings with high bytes", sort_array(({ "\xe9", "z", "\x80" "a", "A" }), 1),
          ({ "A", "z", "\x80" "a", "\xe9" }));
    check("comparison of high bytes", ({ "\xe9" > "z", "\x80" < "\xff", "\xff" < "\xff\x80" }), ({ 1, 1, 1 }));
    check("sprintf %c of high bytes", sprintf("%c%c", 233, 255), "\xe9\xff");
    check("sprintf %x of a high character", sprintf("%x", "\xe9"[0]), "e9");
    check("sprintf widths count high bytes", sprintf("%5s|%-4s|", "\xe9\xe9", "\xff"), "   \xe9\xe9|\xff   |");
    check("terminal_colour with a high-byte code", terminal_colour("%^\xe9%^x%^Z%^", ([ "\xe9" : "<e>" ])),
          "<e>xZ");
    check("replace_string of a high byte by a longer text", replace_string(hi, "\xe9", "[\xe9]"),
          "\x80[\xe9]\xff");
    // Only the first character is a candidate, and a high byte has no capital form here, so the
    // "a" after it stays small.
    check("capitalize after a high byte", efun::capitalize("\xe9" "abc"), "\xe9" "abc");
    check("upper_case around high bytes", upper_case("\xe9" "a\xff" "z"), "\xe9" "A\xff" "Z");
    // The low byte of 0x1e9 is 0xe9. A callback result of 0 leaves the character as it was, which
    // is why "a" and "c" remain.
    check("map over a string stores the low byte", map("abc", (: $1 == 'b' ? 0x1e9 : 0 :)), "a\xe9" "c");
    s = "abc";
    s[1] = 255;
    check("a high byte assigned to a character", s, "a\xff" "c");
    s = "a";
    // 97 + 200 is 297, and less 256 that is 41, the code of ")".
    check("+= on a character wraps to the low byte", ({ s[0] += 200, s }), ({ 41, ")" }));
    check("to_int of high bytes", to_int("\xe9" "12"), 0);
    check("crc32 of a high byte", crc32("\xe9"), -198489426);
    check("a high-byte text as a mapping key", ([ "\xe9" : 1 ])[sprintf("%c", 233)], 1);

    // texts at the maximum length
    check("the long text", ({ strlen(longtext), longtext[<3..] }), ({ MAX_STRING, "bab" }));
    // The first 14999 pieces are split off and the last one keeps the rest unsplit: 200000 - 2 *
    // 14999 is 170002 characters, delimiters included.
    r = explode(longtext, "b");
    check("explode of a long text caps the pieces",
          ({ sizeof(r), r[0], r[MAX_ARRAY - 2], strlen(r[<1]), r[<1][0..3], r[<1][<2..] }),
          ({ MAX_ARRAY, "a", "a", MAX_STRING - 2 * (MAX_ARRAY - 1), "abab", "ab" }));
    check("explode of a long text made of its delimiter", explode(longtext, "ab"), ({ }));
    // One piece "x" and 14998 empty ones come before the rest, which still contains its
    // delimiters.
    r = explode(odd, "ab");
    check("explode by a long delimiter keeps the rest whole",
          ({ sizeof(r), r[0], r[1], r[MAX_ARRAY - 2], strlen(r[<1]), r[<1][0..1] }),
          ({ MAX_ARRAY, "x", "", "", strlen(odd) - 1 - 2 * (MAX_ARRAY - 1), "ab" }));
    // With an empty delimiter the limit works differently: the characters past the first 15000 are
    // dropped and not kept in the last piece.
    check("implode of the characters of a long text", implode(explode(longtext, ""), ""), longtext[0..MAX_ARRAY - 1]);
    // A delimiter at the very start gives no empty piece, so the first "a" is missing after the
    // round trip.
    check("implode undoes a capped explode", implode(explode(longtext, "a"), "a") == longtext[1..], 1);
    // Ends beyond the text are cut to it: a start of -10 or one before the first character counts
    // as 0, and an end past the last character as the last. A start behind the end gives "".
    check("ranges of a long text",
          ({ longtext[MAX_STRING - 2..MAX_STRING + 5], longtext[-10..1], longtext[<1..<1], longtext[100000..99999],
             longtext[<MAX_STRING + 1..0], longtext[<MAX_STRING..<MAX_STRING - 1], strlen(longtext[1..]) }),
          ({ "ab", "ab", "b", "", "a", "ab", MAX_STRING - 1 }));
    check("strsrch in a long text",
          ({ strsrch(longtext[1..] + "c", "c"), strsrch(longtext, "ba", 1), strsrch(longtext, "abc"), strsrch(longtext, 'b', 1) }),
          ({ MAX_STRING - 1, MAX_STRING - 3, -1, MAX_STRING - 1 }));
    r = replace_string(longtext, "ab", "ba");
    check("replace_string of the same length in a long text", ({ strlen(r), r[0..3], r[<2..] }),
          ({ MAX_STRING, "baba", "ba" }));
    check("replace_string shrinking a long text", replace_string(longtext, "b", "") == repeat_string("a", MAX_STRING / 2), 1);
    check("capitalize of a long text", ({ strlen(efun::capitalize(longtext)), efun::capitalize(longtext)[0..2] }), ({ MAX_STRING, "Aba" }));
    check("upper_case of a long text", upper_case(longtext)[<4..], "ABAB");
    check("sprintf of a long text is too long", catch (sprintf("%s", longtext)),
          "*(s)printf(): BUFF_SIZE overflowed... (arg: 0)\n");
    // The precision shortens the argument before it is added to the result, so the limit on the
    // result is not reached.
    check("sprintf of a long text cut by a precision", sprintf("%.10s", longtext), "ababababab");
    // The text has no spaces to break at, so the column cuts it hard at 20 characters.
    check("sprintf of a long text in a column", explode(sprintf("%-=20s", longtext[0..59]), "\n"),
          ({ longtext[0..19], longtext[20..39], longtext[40..59] }));
    check("terminal_colour wraps a longtext word", explode(terminal_colour(longtext[0..99], ([ ]), 10), "\n"),
          map(allocate(10), (: "ababababab" :)));
    // Ten characters are taken off and two codes of ten each added, which would make 200010; the
    // result is cut to the maximum.
    check("terminal_colour of a long text with codes",
          strlen(terminal_colour("%^X%^" + longtext[10..] + "%^X%^", ([ "X" : "0123456789" ]))), MAX_STRING);

    // strings grown piece by piece and built from characters
    t = "";
    for (i = 0; i < 2000; i++)
        t += hi;
    check("+= of high bytes in a loop", ({ strlen(t), t[5997..], t[3000..3002] }), ({ 6000, hi, hi }));
    t = "";
    // The digits are appended as text, and the float follows with six decimals, so "9" runs
    // straight into "1.500000".
    for (i = 0; i < 10; i++)
        t += i;
    t += 1.5;
    check("+= of numbers to a text", t, "01234567891.500000");
    t = "";
    for (i = 0; i < 26 * 40; i++)
        t += sprintf("%c", 'a' + i % 26);
    check("+= of sprintf characters", ({ strlen(t), t[26..51], t[<1] }), ({ 1040, "abcdefghijklmnopqrstuvwxyz", 'z' }));
    chars = map(explode("hello", ""), (: $1[0] :));
    check("characters of a text", chars, ({ 104, 101, 108, 108, 111 }));
    // The @ applies the directive to each element of the array in turn.
    check("a text from characters by %@c", sprintf("%@c", chars), "hello");
    check("a text from characters by implode", implode(map(chars, (: sprintf("%c", $1) :)), ""), "hello");
    // The empty string is the value the fold starts from, so $1 is a text from the first step on
    // and + always appends.
    check("a text from characters by +", implode(chars, (: $1 + sprintf("%c", $2) :), ""), "hello");
    check("explode of a text built from characters", explode(sprintf("%@c", chars), "l"), ({ "he", "", "o" }));
    check("upper_case of each character", implode(map(explode("hello", ""), (: upper_case :)), ""), "HELLO");
}

// Texts of 65535 characters and more, whose length no longer fits the
// counted header.
void long_strings() {
    string a70 = repeat_string("a", 70000), t, u;
    mapping m = ([ ]);
    mixed *r;
    int i, bad;

    // The pairs differ by a single character, in length or at the very end, on both sides of
    // 65535. Two texts that differ only beyond what the header can count must not pass as equal.
    check("texts around the header limit are equal by their whole text",
          ({ a70 == repeat_string("a", 69999) + "a", a70 == repeat_string("a", 70001), a70 == a70[0..<2] + "b",
             repeat_string("a", 65535) == repeat_string("a", 65536), repeat_string("a", 65535) == a70[0..65534] }),
          ({ 1, 0, 0, 0, 1 }));
    check("member_array of texts around the header limit",
          ({ member_array(a70, ({ repeat_string("a", 70001), a70[0..<2] + "b", repeat_string("a", 69999) + "a" })),
             member_array(repeat_string("a", 65535), ({ repeat_string("a", 65536), a70[0..65534] })) }),
          ({ 2, 1 }));
    m[a70] = 1;
    m[repeat_string("a", 70001)] = 2;
    m[repeat_string("a", 65535)] = 3;
    // The text of 65536 characters lies between two of the keys and must not match the one of
    // 65535. Looking it up adds nothing, so three entries remain.
    check("mapping keys around the header limit",
          ({ m[repeat_string("a", 69999) + "a"], m[a70 + "a"], m[a70[0..65534]], undefinedp(m[a70[0..65535]]), sizeof(m) }),
          ({ 1, 2, 3, 1, 3 }));
    check("sort_array of texts around the header limit",
          map(sort_array(({ a70 + "b", a70, a70[0..65534], a70 + "a" }), 1), (: strlen($1) :)),
          ({ 65535, 70000, 70001, 70001 }));
    // The answers are positions above 65535 themselves, from the front and from the back. In "b" +
    // a70 no "b" follows an "a", hence the -1.
    check("strsrch past the header limit",
          ({ strsrch(a70 + "b", "b"), strsrch(a70 + "bc" + a70, "bc", 1), strsrch("b" + a70, "ab"),
             strsrch(a70, "aa", 1), strsrch(a70, 'a', 1), member_array('b', a70 + "b") }),
          ({ 70000, 70000, -1, 69998, 69999, 70000 }));
    check("ranges past the header limit",
          ({ strlen(a70[65535..]), strlen(a70[65530..65540]), strlen(a70[<65536..]), strlen((a70 + "b")[65535..<1]) }),
          ({ 4465, 11, 65536, 4466 }));
    check("crc32 past the header limit", crc32(a70), -304734725);
    t = "";
    // Steps of four never land on 65535: the last one goes from 65536 to 65540 and the one before
    // it starts at 65532, so the limit is passed in the middle of an append.
    for (i = 0; i < 65540; i += 4)
        t += "abcd";
    check("+= across the header limit", ({ strlen(t), t[65532..65535], t[<4..] }), ({ 65540, "abcd", "abcd" }));
    t = repeat_string("z", 65533);
    // The lengths after the rounds are 65534 to 65538. Position 65532 holds the last "z" and shows
    // whether the old text survived each step.
    for (i = 0; i < 5; i++) {
        t += "y";
        if (strlen(t) != 65534 + i || t[<1] != 'y' || t[65532] != 'z')
            bad++;
    }
    check("+= one character at a time across the header limit", ({ bad, strlen(t) }), ({ 0, 65538 }));
    t = a70;
    // u shares the text with t, so the two writes must go to a copy and leave u with its "a" in
    // both places.
    u = t;
    t[69999] = 'b';
    t[65535] = 'c';
    check("a character changed past the header limit", ({ strlen(t), t[<1], t[65535], u[<1], u[65535] }),
          ({ 70000, 'b', 'c', 'a', 'a' }));
    // 15000 pieces of 20 characters make 300000, more than MAX_STRING, and implode() does not cut
    // them.
    t = implode(map(allocate(MAX_ARRAY), (: "abcdefghijklmnopqrst" :)), "");
    check("implode past the maximum length", ({ strlen(t), t[<5..], crc32(t) }), ({ 300000, "pqrst", 1455119495 }));
    // The text splits into exactly MAX_ARRAY pieces, and the last has 19 characters: the "t" at
    // the end is gone as for the others.
    r = explode(t, "t");
    check("explode of a text longer than the maximum", ({ sizeof(r), r[0], strlen(r[<1]) }),
          ({ MAX_ARRAY, "abcdefghijklmnopqrs", 19 }));
    check("strsrch in a text longer than the maximum", ({ strsrch(t, "t", 1), strsrch(t, "st", 1) }),
          ({ 299999, 299998 }));
    check("replace_string in a text longer than the maximum", ({ strlen(u = replace_string(t, "t", "T")), u[<1] }),
          ({ 300000, 'T' }));
    // %O adds two quotes, so 65533 characters fill the 65535 of a result exactly. One character
    // more costs the closing quote without an error, as the next check shows.
    check("%O of a text filling the result", strlen(sprintf("%O", repeat_string("q", 65533))), 65535);
    // The printer's own text stops at the same length.
    check("%O of a text one past the result", ({ strlen(u = sprintf("%O", repeat_string("q", 65534))), u[<1] }),
          ({ 65535, 'q' }));
    check("terminal_colour past the header limit",
          ({ strlen(u = terminal_colour("%^A%^" + a70 + "%^A%^", ([ "A" : "12" ]))), u[0..2], u[<3..] }),
          ({ 70004, "12a", "a12" }));
    check("replace_string growing past the header limit", strlen(replace_string(a70[0..39999], "a", "aa")), 80000);
    check("read_buffer past the header limit",
          ({ strlen(read_buffer(allocate_buffer(0) + allocate_buffer(0))), strlen(u = implode(explode(a70, ""), "")) }),
          ({ 0, MAX_ARRAY }));
}

void formats() {
    // These become values that hold themselves, each in another way: as an element, as a mapping
    // value and as a mapping key.
    mixed *cyc = ({ 0 });
    mapping me = ([ ]), mk = ([ ]);
    class pair p = new(class pair);
    class cell cl = new(class cell);
    string longtext = repeat_string("xy", 40000), s;
    // ({ ({ format, arguments... }), result })
    mixed *table;

    p->a = 1;
    p->b = "x";
    // A * takes the size from the arguments, ahead of the value. A pad text is repeated as needed:
    // "ab" in a width of 7 gets "xyxyx". Padding on the right is left out when the directive ends
    // the format, which is why the centred %O appears both with and without a bar behind it. In a
    // table the precision is the number of columns, filled downwards: ten lines in two columns
    // give 1 and 6 on the first row.
    table = ({
        ({ ({ "%-*s|%*d|%.*f", 5, "ab", 4, 7, 2, 1.5 }), "ab   |   7|1.50" }),
        ({ ({ "%-*.*s|", 6, 3, "abcdef" }), "abc   |" }),
        ({ ({ "%'xy'-7s|", "ab" }), "abxyxyx|" }),
        ({ ({ "%@'.'5s|", ({ "a", "bb" }) }), "....a...bb|" }),
        ({ ({ "%|'*'9O", "ab" }), "***\"ab\"" }),
        ({ ({ "%|'*'9O|", "ab" }), "***\"ab\"**|" }),
        ({ ({ "%+5d|% 5d|%+ 5d", 3, 3, 3 }), "   +3|    3|    3" }),
        ({ ({ "%'0'6.2f", -1.5 }), "0-1.50" }),
        ({ ({ "%@|3d|", ({ 1, 22, 333 }) }), " 1  22333|" }),
        ({ ({ "%-5c|", 'x' }), "x    |" }),
        ({ ({ "%5.5s|", "\xe9\xe9\xe9\xe9\xe9\xe9" }), "\xe9\xe9\xe9\xe9\xe9|" }),
        ({ ({ "%@O", ({ ({ }), ([ ]) }) }), "({ })([ ])" }),
        ({ ({ "%-=5s|%s", "aaa bbb", "x" }), "aaa  |x\nbbb" }),
        ({ ({ "%#5.1s", "ab\ncd" }), "   ab\n   cd" }),
        ({ ({ "%-#20.2s", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10" }),
           "1         6\n2         7\n3         8\n4         9\n5         10" }),
        ({ ({ "%O", ({ "\xe9" }) }), "({ /* sizeof() == 1 */\n  \"\xe9\"\n})" }),
        ({ ({ "%O", ([ "k" : ({ ([ ]) }) ]) }),
           "([ /* sizeof() == 1 */\n  \"k\" : ({ /* sizeof() == 1 */\n      ([ ])\n    }),\n])" }),
        ({ ({ "%O", ({ 1.5, ({ }), 0 }) }), "({ /* sizeof() == 3 */\n  1.5,\n  ({ }),\n  0\n})" }),
        ({ ({ "%O", p }), "CLASS( 2 elements\n  1,\n  \"x\"\n )" }),
        ({ ({ "%O", ({ p }) }), "({ /* sizeof() == 1 */\n  CLASS( 2 elements\n    1,\n    \"x\"\n   )\n})" }),
        ({ ({ "%O %O %O %O", (100000.0 * 100000), -0.5, 100000.0, 1000000.0 }), "1e+10 -0.5 100000 1e+06" }),
        ({ ({ "%O", (: $1 + $2 :) }), "(: <code>($1, $2) :)" }),
        ({ ({ "%O", (: replace_string, "a", "b" :) }), "(: replace_string, \"a\", \"b\" :)" }),
    });
    // sizes and precisions from arguments with every conversion
    table += ({
        ({ ({ "%.*s", -3, "abcdef" }), "abcdef" }),
        ({ ({ "%*.*f", 8, 2, 3.14159 }), "    3.14" }),
        ({ ({ "%-*c|", 3, 'z' }), "z  |" }),
        ({ ({ "%*x", -4, 255 }), "ff" }),
        ({ ({ "%'*'*s", 5, "a" }), "****a" }),
        ({ ({ "%*O", 6, ({ }) }), " ({ })" }),
        ({ ({ "%:*s", 3, "abcdef" }), "abc" }),
        ({ ({ "%|*.*s|", 7, 3, "abcdef" }), "  abc  |" }),
        ({ ({ "%@*s|", 3, ({ "a", "b" }) }), "  a  b|" }),
        ({ ({ "%@.*s", 1, ({ "ab", "cd" }) }), "ac" }),
        ({ ({ "%*s%*s", 2, "a", 3, "b" }), " a  b" }),
        ({ ({ "%*o|%-*X|%*i", 4, 8, 4, 255, 3, -1 }), "  10|FF  | -1" }),
    });
    // Named by format and row, as several rows share a format.
    for (int i = 0; i < sizeof(table); i++)
        check(sprintf("sprintf %s (row %d)", replace_string(table[i][0][0], "\n", "\\n"), i),
              sprintf(table[i][0][0], table[i][0][1..]...), table[i][1]);

    // results taken apart again
    check("explode of an array printed with gaps", explode(sprintf("%@-3d", ({ 1, 2, 3 })), " "),
          ({ "1", "", "2", "", "3" }));
    check("the lines of a table", sizeof(explode(sprintf("%-#20.2s", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10"), "\n")), 5);
    // Two brackets and the 1 of the outer array, then two brackets and two numbers of the inner
    // one, each on a line of its own.
    check("the lines of %O of a nested array", sizeof(explode(sprintf("%O", ({ 1, ({ 2, 3 }) })), "\n")), 7);
    // %O puts quotes around a text but does not escape the ones inside.
    check("sprintf of sprintf", sprintf("%O", sprintf("%O", "a")), "\"\"a\"\"");
    check("the widest field", ({ strlen(s = sprintf("%65535s", "a")), s[<2..] }), ({ 65535, " a" }));
    // 32767 + 32768 is 65535, the longest result allowed. The next check adds one character and
    // fails at its second argument.
    check("two texts filling the result", strlen(sprintf("%s%s", longtext[0..32766], longtext[0..32767])), 65535);
    check("two texts one past the result", catch (sprintf("%s%s", longtext[0..32767], longtext[0..32767])),
          "*(s)printf(): BUFF_SIZE overflowed... (arg: 1)\n");
    // The field alone would fit; the bar behind it is one character too many.
    check("a left-justified field one past the result", catch (sprintf("%-65535s|", "")),
          "*(s)printf(): BUFF_SIZE overflowed... (arg: 0)\n");
    // explode() stops at 15000 pieces: 14999 of one character and a rest of 60000 - 2 * 14999,
    // which is 30002.
    check("an array of long texts", strlen(sprintf("%@s", explode(longtext[0..59999], "y"))), 45001);
    check("sprintf works after an overflow", sprintf("%|5s", "ok"), "  ok");

    // values that hold themselves print within bounds
    cyc[0] = cyc;
    check("%O of an array holding itself", sprintf("%O", cyc), self_array_text(0));
    // implode() passes over an element that is not a string, so the array inside itself adds
    // nothing.
    check("an array holding itself", ({ sizeof(cyc[0][0][0]), cyc[0] == cyc, implode(cyc, ",") }),
          ({ 1, 1, "" }));
    // The cycle is cut before the next value is tried, since counting references alone cannot free
    // a value that holds itself.
    cyc[0] = 0;
    me["me"] = me;
    check("%O of a mapping holding itself", sprintf("%O", me), self_value_text(0, 0, 0));
    check("a mapping holding itself", ({ sizeof(me["me"]["me"]), me["me"] == me, keys(me), values(me)[0] == me }),
          ({ 1, 1, ({ "me" }), 1 }));
    // filter(), map() and + make new mappings whose value is still me. The composition looks me up
    // as a key, finds none and drops the entry.
    check("map and filter over a mapping holding itself",
          ({ filter(me, (: 1 :))["me"] == me, map(me, (: $2 :))["me"] == me, sizeof(me + me), (me * me)["me"] == 0,
             unique_mapping(values(me), (: $1 :))[me] }),
          ({ 1, 1, 1, 1, ({ me }) }));
    map_delete(me, "me");
    // Mappings are keyed by identity, so the entry is still found after the insertion has changed
    // the content of its own key.
    mk[mk] = 1;
    check("%O of a mapping keyed by itself", sprintf("%O", mk), self_key_text(0));
    check("a mapping keyed by itself", ({ mk[mk], keys(mk)[0] == mk }), ({ 1, 1 }));
    map_delete(mk, mk);
    check("a mapping no longer keyed by itself", mk, ([ ]));
    cyc = ({ 0, 1 });
    cyc[0] = cyc;
    check("%O of an array holding itself before another element", pair_text(cyc),
          self_pair_text(0, "({ /* sizeof() == 2 */\n", "})"));
    // The first element of cyc is an array, which the built-in order cannot compare.
    check("an array holding itself, sorted", catch (sort_array(({ cyc, cyc }), 1)),
          "*sort_array() cannot handle arrays of arrays whose 1st elems\naren't strings/ints/floats\n");
    check("an array holding itself, subtracted and intersected",
          ({ cyc - cyc, sizeof(cyc & cyc), member_array(cyc, cyc), sizeof(unique_array(cyc, (: $1 :))) }),
          ({ ({ }), 2, 0, 2 }));
    cyc[0] = 0;
    cl->first = cl;
    cl->second = 1;
    check("%O of a class holding itself", pair_text(cl), self_pair_text(0, "CLASS( 2 elements\n", " )"));
    cl->first = 0;
    cyc = ({ 0 });
    // The function pointer holds cyc as a bound argument, so the printer goes round through it.
    // Only the dots and an upper bound on the length are checked, not the exact text.
    cyc[0] = (: sizeof, cyc :);
    s = sprintf("%O", cyc);
    check("%O of an array holding a pointer bound to it", ({ strsrch(s, "...") > 0, strlen(s) < 20000 }), ({ 1, 1 }));
    cyc[0] = 0;
}

void arrays() {
    object *obs = ({ clone_object("/obj/counted"), clone_object("/obj/counted") });
    // gone is destructed halfway to show how arrays treat a dead object; live is the one that must
    // be kept beside it.
    object gone = obs[0], live = obs[1];
    mixed *a, *b, r;
    int i;

    check("sort_array of arrays by first strings, descending",
          sort_array(({ ({ "b" }), ({ "a", 1 }), ({ "c" }) }), -1), ({ ({ "c" }), ({ "b" }), ({ "a", 1 }) }));
    check("sort_array of arrays by first floats", sort_array(({ ({ 2.5 }), ({ -1.0, "x" }) }), 1),
          ({ ({ -1.0, "x" }), ({ 2.5 }) }));
    // The numbers were turned into texts, so "100" sorts before "9".
    check("sort_array of sprintf results", sort_array(map(({ 10, 9, 100 }), (: sprintf("%d", $1) :)), 1),
          ({ "10", "100", "9" }));
    check("sort_array of explode results by length",
          sort_array(explode("ccc a bb", " "), (: strlen($1) - strlen($2) :)), ({ "a", "bb", "ccc" }));
    check("sort_array of the empty array", sort_array(({ }), 1), ({ }));
    check("sort_array of kinds that do not mix",
          ({ catch (sort_array(({ 1, 1.0 }), 1)), catch (sort_array(({ ({ 1 }), 1 }), 1)), catch (sort_array(({ 0, "a" }), -1)),
             catch (sort_array(({ ({ 1 }), ({ "a" }) }), 1)) }),
          ({ "*built-in sort_array() can only handle homogeneous arrays of strings/ints/floats/arrays\n",
             "*built-in sort_array() can only handle homogeneous arrays of strings/ints/floats/arrays\n",
             "*built-in sort_array() can only handle homogeneous arrays of strings/ints/floats/arrays\n",
             "*sort_array() cannot handle arrays of arrays whose 1st elems\naren't strings/ints/floats\n" }));
    check("unique_array of texts by first character",
          unique_array(({ "apple", "banana", "avocado", "blueberry", "cherry" }), (: $1[0] :)),
          ({ ({ "apple", "avocado" }), ({ "banana", "blueberry" }), ({ "cherry" }) }));
    // The function is called in the elements themselves. Both entries are this object and give the
    // same key, so they share a group.
    check("unique_array by a function name, non-objects left out",
          unique_array(({ this_object(), 5, this_object() }), "ukey"), ({ ({ this_object(), this_object() }) }));
    check("unique_array by arrays as keys", unique_array(({ 1, 2, 3 }), (: ({ $1 }) :)),
          ({ ({ 1 }), ({ 2 }), ({ 3 }) }));
    // Text keys are compared by content, although each call builds a new string.
    check("unique_array grouping strings built apart",
          unique_array(({ "a" + "b", "x", "ab" }), (: $1 + "" :)), ({ ({ "ab", "ab" }), ({ "x" }) }));
    // For an array a start beyond the end simply finds nothing. For a string it is an error, which
    // callbacks() checks.
    check("member_array far beyond the end", ({ member_array(1, ({ 1, 2 }), 100), member_array(1, ({ 1 }), INT_MAX),
                                               member_array(0, ({ }), 0), member_array(0, ({ }), 5) }),
          ({ -1, -1, -1, -1 }));
    check("member_array of an explode result", member_array("", explode("a,,b", ",")), 1);
    check("map and filter with extra arguments",
          ({ map(({ 1, 2, 3 }), (: $1 * $2 + $3 :), 10, 1), filter(({ 1, 5, 3 }), (: $1 > $2 :), 2),
             map(({ 1, 2 }), "twice_plus", this_object(), 7) }),
          ({ ({ 11, 21, 31 }), ({ 5, 3 }), ({ 9, 11 }) }));

    // One match on the right removes all equal elements on the left, while the 2 keeps its
    // duplicate.
    check("subtraction with duplicates on both sides", ({ 1, 1, 2, 2, 3 }) - ({ 1, 1, 4 }), ({ 2, 2, 3 }));
    check("subtraction of a string built apart", ({ "ab", "abc", "ab" }) - ({ "a" + "b" }), ({ "abc" }));
    // The numbers come out in ascending order and not in that of the left side. The next check has
    // a single "b" on the right and two in the result, so the count is that of the left side.
    check("intersection with duplicates", ({ 3, 1, 3, 2 }) & ({ 3, 3, 1 }), ({ 1, 3, 3 }));
    check("intersection of strings built apart", ({ "b" + "", "a", "b" }) & ({ "c", "b" }), ({ "b", "b" }));
    destruct(gone);
    check("a destructed object subtracted as 0", ({ obs[0], 1, 0, live }) - ({ 0 }), ({ 1, live }));
    // gone reads as 0 by now, so the third element takes the 0 out of the left side.
    a = ({ 7, live });
    a += ({ gone });
    check("subtracting a destructed object", ({ 0, 1 }) - a, ({ 1 }));
    a = ({ gone, 2, live }) & ({ 0, live });
    // Membership is tested instead of the whole array, so the check does not depend on the order
    // of the result.
    check("intersection with a destructed object", ({ sizeof(a), member_array(0, a) >= 0, member_array(live, a) >= 0 }),
          ({ 2, 1, 1 }));
    check("member_array finds a destructed object as 0", member_array(0, ({ 1, gone })), 1);
    check("sort_array of a destructed object among numbers", sort_array(({ 3, gone, 1 }), 1), ({ 0, 1, 3 }));
    check("implode skips a destructed object", implode(({ "a", gone, "b" }), "-"), "a-b");
    destruct(live);

    check("allocate(0) with ranges and addition", ({ allocate(0) + ({ }), allocate(0)[0..5], allocate(0)[<1..] }),
          ({ ({ }), ({ }), ({ }) }));
    check("slices past the end", ({ ({ 1, 2, 3 })[1..100], ({ 1, 2, 3 })[5..10], ({ 1, 2, 3 })[<100..0],
                                    ({ 1, 2, 3 })[2..1], ({ 1, 2, 3 })[<1..] }),
          ({ ({ 2, 3 }), ({ }), ({ 1 }), ({ }), ({ 3 }) }));
    a = ({ 1, 2 });
    // The source is the array being extended, so it must be read at its old length. The next check
    // adds a second holder, which has to keep the old four elements.
    a += a;
    check("a += a", a, ({ 1, 2, 1, 2 }));
    b = a;
    a += a;
    check("a += a with another holder", ({ a, b }), ({ ({ 1, 2, 1, 2, 1, 2, 1, 2 }), ({ 1, 2, 1, 2 }) }));
    a = ({ 1 });
    // Thirteen doublings of one element give 8192. The next would give 16384, past the limit of
    // 15000, and must fail before the array is touched.
    for (i = 0; i < 13; i++)
        a += a;
    check("a += a up to 8192 elements", ({ sizeof(a), a[8191] }), ({ 8192, 1 }));
    check("a += a beyond the maximum", catch (a += a),
          "*result of array addition is greater than maximum array size.\n");
    check("the array is left whole", sizeof(a), 8192);
    a = ({ 1, 2, 3 });
    a = a[1..] + a[0..0] + a;
    check("an array from its own slices", a, ({ 2, 3, 1, 1, 2, 3 }));
    ga = ({ 1 });
    ga += ga;
    check("a global added to itself", ga, ({ 1, 1 }));
    a = ({ ({ 1 }) });
    // Target and source are the same array inside another one, not a variable.
    a[0] += a[0];
    check("an element added to itself", a, ({ ({ 1, 1 }) }));
    a = ({ 1, 2 });
    a -= a;
    check("an array minus itself", a, ({ }));
    a = ({ 1, 2, 3 });
    // The three elements of a replace its first two, so the old last element follows them, giving
    // 1, 2, 3, 3.
    a[0..1] = a;
    check("a range replaced by its array", a, ({ 1, 2, 3, 3 }));
    r = implode(map(allocate(MAX_ARRAY), (: "x" :)), "--");
    // Exactly the most pieces: a delimiter of two characters stays on the
    // last one, a single character does not.
    check("explode into exactly the most pieces",
          ({ explode(r + "--", "--")[<1], sizeof(explode(r + "--", "--")), explode(replace_string(r, "--", ",") + ",", ",")[<1],
             explode(r[3..] + "--", "--")[<1], sizeof(explode(r[3..] + "--", "--")) }),
          ({ "x--", MAX_ARRAY, "x", "x", MAX_ARRAY - 1 }));
    // The right side is built while a is still the old array. The new array therefore holds the
    // old one twice, and only the old one holds itself.
    a = ({ "x" });
    a[0] = a;
    a += ({ a });
    check("an array holding itself added to a holder of it", ({ sizeof(a), a[1] == a, a[0] == a, a[0][0] == a[0] }), ({ 2, 0, 0, 1 }));
    // The old array can now be reached only as an element of the new one, so its cycle has to be
    // cut through a[0].
    a[0][0] = 0;
    a[1] = 0;
    check("a cyc-holding array broken up", a, ({ ({ 0 }), 0 }));
}

void mappings() {
    mixed *arr = ({ 1 });
    mapping mk = ([ 1 : 1 ]), m, r;
    function f = (: 1 :);
    buffer bf = allocate_buffer(2);
    object ob = this_object();
    int sum;

    // The variables keep the very arrays, mappings and buffers used as keys, because such keys are
    // found by identity and not by content.
    m = ([ 0 : "zero", 1.5 : "float", "s" : "string", ob : "object", arr : "array", mk : "mapping",
           f : "function", bf : "buffer" ]);
    check("keys of every kind",
          ({ m[0.0], m[1.5], m["s"], m[ob], m[arr], m[mk], m[f], m[bf], sizeof(m) }),
          ({ "zero", "float", "string", "object", "array", "mapping", "function", "buffer", 8 }));
    check("equal content is not the same key",
          ({ undefinedp(m[({ 1 })]), undefinedp(m[([ 1 : 1 ])]), undefinedp(m[allocate_buffer(2)]),
             undefinedp(m[1]), undefinedp(m[1.25]), undefinedp(m["S"]) }),
          ({ 1, 1, 1, 1, 1, 1 }));
    check("the keys of every kind come back", ({ sizeof(keys(m)), member_array(arr, keys(m)) >= 0,
                                                 member_array(bf, keys(m)) >= 0, member_array("float", values(m)) >= 0 }),
          ({ 8, 1, 1, 1 }));
    // 0 and 0.0 are one key, so this overwrites an entry and the size stays 8. Deleting by either
    // form works too.
    m[0.0] = "float zero";
    check("0.0 overwrites the key 0", ({ m[0], sizeof(m) }), ({ "float zero", 8 }));
    map_delete(m, 0);
    check("0 deletes the key 0.0", ({ undefinedp(m[0.0]), sizeof(m) }), ({ 1, 7 }));
    // The fractions can be stored exactly in binary, so the computed floats hit the same keys.
    m = ([ 0.75 : "a", -2.5 : "b" ]);
    check("float keys found by computed floats", ({ m[0.5 + 0.25], m[to_float("0.75")], m[3 / 4.0], m[-5 / 2.0] }),
          ({ "a", "a", "a", "b" }));
    check("a key from sprintf", ([ "7" : 1, 7 : 2 ])[sprintf("%d", 7)], 1);

    m = ([ "x" : ({ 1 }), "y" : ({ 2 }), "z" : ({ 3 }) ]);
    // values() has returned an array of its own, so the walk goes on after the first round has
    // emptied the mapping: 1 + 2 + 3 is 6.
    foreach (mixed *v in values(m)) {
        foreach (string k in keys(m))
            map_delete(m, k);
        sum += v[0];
    }
    check("map_delete of everything during a values() walk", ({ sum, sizeof(m) }), ({ 6, 0 }));
    // Each round deletes the key after its value: 2, 3 and 4 disappear and 5 was never there. The
    // sum is 10 all the same, and key 1 is left.
    m = ([ 1 : 1, 2 : 2, 3 : 3, 4 : 4 ]);
    sum = 0;
    foreach (int v in values(m)) {
        map_delete(m, v + 1);
        sum += v;
    }
    check("map_delete of the next key during a values() walk", ({ sum, sizeof(m), m[1] }), ({ 10, 1, 1 }));

    // The extra argument arrives as $3, behind key and value: 1 * 100 + 2 + 1000 is 1102.
    r = map(([ 1 : 2, 3 : 4 ]), (: $1 * 100 + $2 + $3 :), 1000);
    check("map over a mapping with an extra argument", ({ r[1], r[3], sizeof(r) }), ({ 1102, 1304, 2 }));
    r = filter(([ 1 : 2, 3 : 4, 5 : 6 ]), (: $2 > $3 :), 3);
    check("filter over a mapping with an extra argument", ({ r[3], r[5], sizeof(r) }), ({ 4, 6, 2 }));
    check("filter over a mapping by a function name", filter(([ "a" : 1, "b" : 2 ]), "keep_even", this_object(), 10),
          ([ "b" : 2 ]));
    check("map over a mapping by a function name in a file", map(([ "a" : 1 ]), "add_to", file_name(this_object()), 5),
          ([ "a" : 6 ]));
    // The members of a group come in reverse order, the last one first; unique_array() keeps their
    // order.
    r = unique_mapping(({ 1, 2, 3, 4, 5 }), (: $1 % $2 :), 2);
    check("unique_mapping with an extra argument", ({ r[1], r[0], sizeof(r) }), ({ ({ 5, 3, 1 }), ({ 4, 2 }), 2 }));
    r = unique_mapping(({ "apple", "bob", "avocado" }), (: $1[0] :));
    check("unique_mapping of texts by first character", ({ r['a'], r['b'], sizeof(r) }),
          ({ ({ "avocado", "apple" }), ({ "bob" }), 2 }));
    r = unique_mapping(explode("b a b c a b", " "), (: $1 :));
    check("unique_mapping of explode results", ({ sizeof(r["a"]), sizeof(r["b"]), sizeof(r["c"]), sizeof(r) }),
          ({ 2, 3, 1, 3 }));
    r = unique_mapping(({ 1, 2, 3 }), (: $1 > 1 ? "big" : "small" :)) + ([ "none" : ({ }) ]);
    check("union with a unique_mapping result", ({ r["big"], r["small"], r["none"], sizeof(r) }),
          ({ ({ 3, 2 }), ({ 1 }), ({ }), 3 }));
    // "a" leads to 1 and on to 10, "c" to 3 and on to 30. "b" leads to 2, which the right side
    // lacks, so that entry is dropped.
    r = ([ "a" : 1, "b" : 2, "c" : 3 ]) * map(([ 1 : 0, 3 : 0 ]), (: $1 * 10 :));
    check("composition with a map result", ({ r["a"], r["c"], sizeof(r) }), ({ 10, 30, 2 }));
    m = ([ 1 : 2, 2 : 3, 3 : 1 ]);
    // The values run in a ring: 1 leads to 2 and on to 3. The operands must stay as they were,
    // which m[1] confirms.
    r = m * m;
    check("a mapping composed with itself", ({ r[1], r[2], r[3], sizeof(r), m[1] }), ({ 3, 1, 2, 3, 2 }));
    m = ([ 1 : 2, 2 : 5 ]);
    r = m * m;
    check("a mapping composed with itself, one value missing", r, ([ 1 : 5 ]));
    m *= m;
    // Target and right side are the same mapping; the check asks only that a mapping results, not
    // what it holds.
    check("*= of a mapping by itself", mapp(m), 1);
    m = ([ "a" : ({ 1 }) ]);
    m["a"] += m["a"];
    check("a mapping value added to itself", m, ([ "a" : ({ 1, 1 }) ]));
    m = ([ "k" : 1 ]);
    m += m;
    check("+= of a mapping to itself", m, ([ "k" : 1 ]));
    check("union of a mapping with itself", m + m, ([ "k" : 1 ]));
}

void buffers() {
    buffer b = allocate_buffer(12), b2, b3, big;

    // The bytes are now "hi" and 0xe9 at 0 to 2, "ABCD" at 3 to 6, since an int is written with
    // its high byte first, a 0 at 7, and a copy of the first four at 8 to 11. The checks below
    // rest on this layout.
    check("writes of each kind of source",
          ({ write_buffer(b, 0, "hi\xe9"), write_buffer(b, 3, 0x41424344), write_buffer(b, -4, b[0..3]) }),
          ({ 1, 1, 1 }));
    check("reading back to the NUL", read_buffer(b, 0), "hi\xe9" "ABCD");
    check("reading from a NUL", read_buffer(b, 7), "");
    check("reading the copied range", read_buffer(b, 8), "hi\xe9" "A");
    // -5 counts from the end and gives index 7, the 0 byte, so nothing is read.
    check("reading from the end", read_buffer(b, -5, 2), "");
    check("crc32 of a range and of its text", ({ crc32(b[0..6]), crc32(read_buffer(b, 0)) }), ({ 715531910, 715531910 }));
    // Four bytes make an int, the high one first. The ranges of three bytes and of one are too
    // short and give 0.
    check("to_int of buffer ranges", ({ to_int(b[3..6]), to_int(b[8..]), to_int(b[9..]), to_int(b[0..0]) }),
          ({ 0x41424344, 0x6869e941, 0, 0 }));
    // A start before the buffer counts as 0, and an end past it as the last byte. A start behind
    // the end gives an empty buffer, not a number.
    check("ranges of a buffer", ({ sizeof(b[<2..]), b[<2..][0], sizeof(b[5..3]), sizeof(b[10..100]), sizeof(b[-5..1]),
                                   bufferp(b[5..3]) }),
          ({ 2, 0xe9, 0, 2, 2, 1 }));
    b2 = b[0..2] + b[8..11];
    check("buffers added", ({ sizeof(b2), read_buffer(b2) }), ({ 7, "hi\xe9hi\xe9" "A" }));
    b2 += b2;
    check("a buffer added to itself", ({ sizeof(b2), read_buffer(b2, 7) }), ({ 14, "hi\xe9hi\xe9" "A" }));
    // "abc" covers the first three bytes, and the fourth is the "h" that begins the second part.
    check("a buffer holding an implode result",
          ({ write_buffer(b2, 0, implode(explode("a,b,c", ","), "")), read_buffer(b2, 0, 4) }), ({ 1, "abch" }));
    b3 = allocate_buffer(4);
    write_buffer(b3, 0, -1);
    check("the int -1 in a buffer", ({ b3[0], b3[3], to_int(b3), crc32(b3), crc32("\xff\xff\xff\xff") }),
          ({ 255, 255, -1, 0, 0 }));
    // The smallest int is 0x80 and three 0 bytes, so reading it as text stops after one character.
    write_buffer(b3, 0, INT_MIN);
    check("the smallest int in a buffer", ({ to_int(b3), read_buffer(b3), b3[0] }), ({ INT_MIN, "\x80", 128 }));
    b3[1] = 300;
    check("a byte assignment keeps the low byte", b3[1], 44);
    big = allocate_buffer(MAX_BUFFER);
    // The first write ends exactly with the buffer. The last one would go a byte too far and gives
    // 0, and the range check that follows still finds "6789" at the end.
    check("the largest buffer", ({ sizeof(big), write_buffer(big, MAX_BUFFER - 10, "0123456789"),
                                   read_buffer(big, MAX_BUFFER - 10), read_buffer(big, -10), crc32(big),
                                   write_buffer(big, MAX_BUFFER - 9, "0123456789") }),
          ({ MAX_BUFFER, 1, "0123456789", "0123456789", -458724034, 0 }));
    check("a buffer too large", catch (allocate_buffer(MAX_BUFFER + 1)), "*Illegal buffer size.\n");
    check("the end of the largest buffer as a range", read_buffer(big[<4..]), "6789");
    big = allocate_buffer(300000);
    // The two writes meet at MAX_STRING and fill the buffer. The read asks for 250000 bytes, but
    // only 200000 follow its start.
    check("a buffer filled with texts up to the maximum length",
          ({ write_buffer(big, 0, repeat_string("a", MAX_STRING)), write_buffer(big, MAX_STRING, repeat_string("a", 100000)),
             crc32(big), strlen(read_buffer(big, 100000, 250000)) }),
          ({ 1, 1, 196152736, 200000 }));
}

void conversions() {
    mixed *a = ({ 0 }), *b = ({ 0 });
    mapping m = ([ ]);
    class pair p = new(class pair);
    buffer buf = allocate_buffer(1);

    // Hexadecimal 255 is "ff", which begins with no decimal digit and gives 0. Octal 8 is "10",
    // which is read as ten.
    check("to_int of sprintf results",
          ({ to_int(sprintf("%d", INT_MIN)), to_int(sprintf("%x", 255)), to_int(sprintf("%5d", -42)),
             to_int(sprintf("%+d", 7)), to_int(sprintf("%o", 8)) }),
          ({ INT_MIN, 0, -42, 7, 10 }));
    // Leading blanks and a sign are accepted, and reading stops at the first character that is no
    // digit, so "0x1f" gives only its 0.
    check("to_int of odd texts", ({ to_int("  +42abc"), to_int("-"), to_int(" \t7"), to_int(""), to_int("0x1f") }),
          ({ 42, 0, 7, 0, 0 }));
    check("to_float of sprintf results",
          ({ to_float(sprintf("%f", 2.5)), to_float(sprintf("%O", (100000.0 * 100000))), to_float("  -0.25x"), to_float("") }),
          ({ 2.5, (100000.0 * 100000), -0.25, 0.0 }));
    check("to_int of to_float", ({ to_int(to_float("7.9")), to_int(-0.5), to_int(to_float(sprintf("%d", INT_MIN))) }),
          ({ 7, 0, INT_MIN }));
    // Both numbers are powers of two, which a float holds exactly; a neighbour such as INT_MAX
    // would be rounded.
    check("to_int of floats near the ends of the range", ({ to_int(-2147483648.0), to_int(16777216.0) }),
          ({ INT_MIN, 16777216 }));
    check("to_float of to_int", to_float(to_int("12.5")), 12.0);
    // Values out of range are held at the nearest end instead of wrapping.
    check("to_int of texts past the int range", ({ to_int("99999999999"), to_int("2147483648"), to_int("-2147483649") }),
          ({ INT_MAX, INT_MAX, INT_MIN }));
    check("to_float of texts past the float range", ({ sprintf("%O", to_float("1e40")), to_float("1e-50") }), ({ "inf", 0.0 }));
    // Only the kind is checked, as no particular int can be right for an infinity.
    check("to_int of an infinity is some int", intp(to_int(to_float("1e40"))), 1);
    // Two entries give "int" where a text might be expected: read_buffer() starting past the only
    // byte, and replace_string() growing a text to the full 200000 characters.
    check("typeof of efun results",
          ({ typeof(explode("", ",")), typeof(read_buffer(buf)), typeof(read_buffer(buf, 1)), typeof(buf[0..0]),
             typeof(buf[0]), typeof(keys(([ ]))), typeof(unique_mapping(({ }), (: $1 :))), typeof(sprintf("")),
             typeof(1 + 1.0), typeof(localtime(0)[9]), typeof(crc32("")), typeof(copy(buf)), typeof(copy(p)),
             typeof(replace_string(repeat_string("a", MAX_STRING / 2), "a", "bb")), typeof(to_float("x")) }),
          ({ "array", "string", "int", "buffer", "int", "array", "mapping", "string", "float", "string", "int",
             "buffer", "class", "int", "float" }));
    // The instance is entered directly, next through an array, and then by an array and a mapping
    // that hold each other, so the depth must be counted across the different kinds.
    p->b = p;
    check("copy of a class holding itself", catch (copy(p)), DEEP);
    p->b = ({ p });
    check("copy of a class holding itself in an array", catch (copy(p)), DEEP);
    p->b = 0;
    a[0] = m;
    m["a"] = a;
    check("copy of an array and a mapping holding each other", ({ catch (copy(a)), catch (copy(m)) }), ({ DEEP, DEEP }));
    m["a"] = 0;
    a[0] = b;
    // b now holds itself by way of an inner array and also through a. Setting its element to 0
    // below cuts both ways at once, and copy(a) then works.
    b[0] = ({ a, b });
    check("copy of two arrays holding each other", catch (copy(b)), DEEP);
    b[0] = 0;
    check("copy of arrays that held each other", copy(a), ({ ({ 0 }) }));
    check("copy of a long text and of an array of explode results",
          ({ strlen(copy(repeat_string("z", MAX_STRING))), copy(explode("a b", " ")) }), ({ MAX_STRING, ({ "a", "b" }) }));
    check("copy of the largest array", sizeof(copy(allocate(MAX_ARRAY))), MAX_ARRAY);
}

void bits() {
    // A character carries six bits, as its code less 32, so 200 characters hold the bits 0 to
    // 1199. A space has none set, and "_", which is 32 + 63, has all six.
    string s = sprintf("%200s", ""), all = repeat_string("_", 200), t;

    // Bit 1199 is the sixth bit of the last character: 32 + 32 is 64, the code of "@".
    t = set_bit(s, MAX_BITS - 1);
    check("the last bit of a sprintf result", ({ strlen(t), t[199], test_bit(t, MAX_BITS - 1), next_bit(t, 0) }),
          ({ 200, '@', 1, MAX_BITS - 1 }));
    // Bit 1200 is the first bit of character 200, which has to be added and becomes 33, or "!".
    t = set_bit(t, MAX_BITS);
    check("the largest bit extends the text", ({ strlen(t), t[<1], next_bit(t, MAX_BITS - 1), next_bit(t, MAX_BITS) }),
          ({ 201, '!', MAX_BITS, -1 }));
    // A bit past the end already reads as 0, so the text is not extended.
    check("clear_bit of the largest bit past the end", clear_bit(s, MAX_BITS), s);
    // next_bit() looks behind the given bit and not at it, so from the last set bit it finds
    // nothing. Clearing bit 0 turns "_" with code 95 into "^" with 94.
    check("a text with every bit set",
          ({ test_bit(all, MAX_BITS - 1), test_bit(all, MAX_BITS), next_bit(all, MAX_BITS - 2),
             next_bit(all, MAX_BITS - 1), clear_bit(all, 0)[0], strlen(clear_bit(all, MAX_BITS)) }),
          ({ 1, 0, MAX_BITS - 1, -1, '^', 200 }));
    t = repeat_string("_", 3);
    for (int i = 0; i < 18; i++)
        t = clear_bit(t, i);
    check("clearing every bit", t, "   ");
    t = set_bit(set_bit("", 0), 13);
    check("a bit string through explode and implode", implode(explode(t, ""), ""), t);
    // The second character has the value 4 above the space, which is its third bit: 6 + 2 is bit
    // 8.
    check("a bit string from sprintf characters", test_bit(sprintf("%c%c", 32, 32 + 4), 8), 1);
    check("set_bit on a high byte", catch (set_bit("\xe9", 0)), "*Illegal bit pattern in set_bit character 0\n");
    // The limit itself is still allowed, while 1201 in the next check is refused.
    check("set_bit at a number read from a text", set_bit("", to_int("1200")), repeat_string(" ", 200) + "!");
    check("set_bit past the limit with a number read from a text", catch (set_bit("", to_int("1201"))),
          "*set_bit() bit requested: 1201 > maximum bits: 1200\n");
    // Bits 7 and 19 are each the second bit of their character, in the second and the fourth
    // piece, so both read as bit 1 there.
    check("bits of the explode pieces of a bit string",
          map(explode(set_bit(set_bit(repeat_string(" ", 4), 7), 19), ""), (: next_bit($1, 0) :)),
          ({ -1, 1, -1, 1 }));
}

void clock() {
    // The fields and the text agree in any time zone.
    foreach (int t in ({ INT_MIN, INT_MIN + 1, -86400, INT_MAX - 1, INT_MAX })) {
        mixed *lt = localtime(t);
        // ctime() pads a one-digit day with a second space, which gives an empty piece. Removing
        // it keeps the number of words at five.
        string *words = explode(ctime(t), " ") - ({ "" });
        check("localtime and ctime of " + t,
              ({ sizeof(lt), to_int(words[<1]), to_int(words[2]), sizeof(words), strlen(ctime(t)) }),
              ({ 10, lt[5], lt[3], 5, 24 }));
    }
    // The exact texts below hold in UTC only. The offset field and the zone name must both agree
    // before they are checked.
    if (localtime(0)[8] == 0 && member_array(localtime(0)[9], ({ "UTC", "GMT" })) >= 0) {
        check("ctime of the smallest int", ctime(INT_MIN), "Fri Dec 13 20:45:52 1901");
        // The month and the day of the year count from 0: 11 is December and 346 the 347th day.
        // The 5 is Friday, counted from Sunday as 0.
        check("localtime of the smallest int", localtime(INT_MIN)[0..8], ({ 52, 45, 20, 13, 11, 1901, 5, 346, 0 }));
        check("ctime of a day before the epoch", ctime(-86400), "Wed Dec 31 00:00:00 1969");
        check("localtime of a day before the epoch", localtime(-86400)[0..8], ({ 0, 0, 0, 31, 11, 1969, 3, 364, 0 }));
        check("explode of a ctime with a one-digit day", explode(ctime(0), " "),
              ({ "Thu", "Jan", "", "1", "00:00:00", "1970" }));
    } else {
        debug_message("note efun_combos: the world does not run on UTC; exact dates not checked");
    }
}

// Layouts and conversions at their edges, and containers at their limits.
void edges() {
    mixed *big = allocate(MAX_ARRAY), r;
    mapping m = ([ ]);
    buffer b = allocate_buffer(4);
    string t;
    int i;

    // The padding zero goes in front of the sign. INT_MIN / -1 would be one past INT_MAX and has
    // to give INT_MIN back.
    check("numbers at the ends of the range in every base",
          ({ sprintf("%012d", INT_MIN), sprintf("%+d", INT_MAX), sprintf("%x", INT_MIN), sprintf("%o", -1),
             sprintf("%X", crc32("abc")), sprintf("%d", INT_MIN / -1) }),
          ({ "0-2147483648", "+2147483647", "80000000", "37777777777", "CADBBE3D", "-2147483648" }));
    check("an array with a width from an argument", sprintf("%@*d|", 3, ({ 1, 2 })), "  1  2|");
    // The three dots spread the array into 300 separate arguments.
    check("a format of 300 directives", sprintf(repeat_string("%d", 300), allocate(300)...), repeat_string("0", 300));
    // The limit applies to the result and not to the format, which has 80000 characters here.
    check("a format of escaped percent signs", sprintf(repeat_string("%%", 40000)), repeat_string("%", 40000));
    // The text is too long before any directive has used an argument, so the error names argument
    // -1.
    check("a format longer than the result", catch (sprintf(repeat_string("a", 70000))),
          "*(s)printf(): BUFF_SIZE overflowed... (arg: -1)\n");
    check("a column one character wide", sprintf("%=1s", "abc"), "a\nb\nc");
    check("a column of spaces only", stringp(sprintf("%-=5s|", "            ")), 1);
    check("columns from an array", stringp(sprintf("%@-=5s|", ({ "aa bb", "cc" }))), 1);
    check("a column from a field size of 0", catch (sprintf("%-=*s", 0, "abc")),
          "*(s)printf(): Column/table mode requires a field size. (arg: 1)\n");
    // A catch gives 0 when nothing went wrong. These layouts have nothing or little to arrange,
    // and the checks ask only that they end without an error; t is not compared.
    check("a table of nothing", catch (t = sprintf("%#10s|", "")), 0);
    check("a table of empty lines", catch (t = sprintf("%-#10s|", "\n\n\n")), 0);
    check("a table of one newline", catch (t = sprintf("%#10s", "\n")), 0);
    check("a column of nothing", catch (t = sprintf("%=10s|", "")), 0);
    check("a column and a table side by side", catch (t = sprintf("%-=6s %-#12s|", "aa bb cc dd", "1\n2\n3\n4\n5")), 0);
    check("a padded table too wide for the result", catch (sprintf("%-#'.'65536s", "a\nb")),
          "*(s)printf(): BUFF_SIZE overflowed... (arg: 0)\n");
    check("a column of a long text past the result", catch (sprintf("%-=10s", repeat_string("abcd ", 20000))),
          "*(s)printf(): BUFF_SIZE overflowed... (arg: 0)\n");
    // The column left unfinished by the overflow must not reach the next call.
    check("sprintf works after a layout overflow", sprintf("%-=5s", "ab cd"), "ab cd");
    check("%O of the largest array stops at the result", strlen(sprintf("%O", big)), 65535);
    for (i = 0; i < MAX_ARRAY; i++)
        m[i] = i;
    check("%O of the largest mapping stops at the result", strlen(sprintf("%O", m)), 65535);
    check("infinities", ({ sprintf("%O", to_float("inf")), sprintf("%O", -to_float("inf")), sprintf("%f", to_float("inf")) }),
          ({ "inf", "-inf", "inf" }));

    // The array consists of zeros, so removing 0 leaves nothing, removing 1 changes nothing, and
    // grouping gives one group of the full size.
    check("the largest array: subtraction, intersection, sort and unique",
          ({ sizeof(big - ({ 0 })), sizeof(big & ({ 0 })), sizeof(big - ({ 1 })), sizeof(sort_array(big, 1)),
             sizeof(unique_array(big, (: $1 + 1 :))), sizeof(unique_array(big, (: $1 + 1 :))[0]) }),
          ({ 0, MAX_ARRAY, MAX_ARRAY, MAX_ARRAY, 1, MAX_ARRAY }));
    big = map(big, (: $2++ :), 0);
    // The extra argument is one array shared by all the calls, so its element works as a counter:
    // the values run from 15000 down to 1 before they are sorted.
    r = sort_array(map(allocate(MAX_ARRAY), (: MAX_ARRAY - $2[0]++ :), ({ 0 })), 1);
    check("sort_array of the largest array in reverse order", ({ r[0], r[<1], sizeof(r) }), ({ 1, MAX_ARRAY, MAX_ARRAY }));
    check("keys, values and copy of the largest mapping",
          ({ sizeof(keys(m)), sizeof(values(m)), sizeof(copy(m)), sizeof(m + m), sizeof(filter(m, (: $2 % 2 :))),
             sizeof(map(m, (: $2 :))), sizeof(unique_mapping(keys(m), (: $1 % 3 :))) }),
          ({ MAX_ARRAY, MAX_ARRAY, MAX_ARRAY, MAX_ARRAY, MAX_ARRAY / 2, MAX_ARRAY, 3 }));
    // Each key is its own value, so each lookup succeeds and no entry is lost.
    check("composition of the largest mapping with itself", sizeof(m * m), MAX_ARRAY);

    // unique_array() leaves out elements whose key is 0 but keeps those with 0.0, so of 1, 2 and 3
    // only the 2 remains. In unique_mapping() the two are one key, and both elements share its
    // group.
    check("key 0 against 0.0 in unique_array and unique_mapping",
          ({ unique_array(({ 1, 2 }), (: 0.0 :)), unique_array(({ 1, 2, 3 }), (: $1 == 2 ? 0.0 : 0 :)),
             sizeof(unique_mapping(({ 1, 2 }), (: $1 == 1 ? 0 : 0.0 :))),
             unique_mapping(({ 1, 2 }), (: $1 == 1 ? 0 : 0.0 :))[0] }),
          ({ ({ ({ 1, 2 }) }), ({ ({ 2 }) }), 1, ({ 2, 1 }) }));
    // In array subtraction 0 and 0.0 are different values, unlike in a mapping's keys.
    check("0 and 0.0 in subtraction and intersection",
          ({ ({ 0 }) - ({ 0.0 }), ({ 0.0, 1.5 }) & ({ 1.5 }), ({ 0.0 }) - ({ 0 }) }), ({ ({ 0 }), ({ 1.5 }), ({ 0.0 }) }));
    // A string is searched up to and including the 0 behind its last character, so 0 is found at
    // index 3, the length.
    check("member_array at the end of a string", ({ member_array('a', "abc", 3), member_array(0, "abc", 3) }), ({ -1, 3 }));

    check("a buffer written into itself", ({ write_buffer(b, 0, "wxyz"), write_buffer(b, 0, b), read_buffer(b) }),
          ({ 1, 1, "wxyz" }));
    // Four bytes from index 1 would end past the buffer, so the write is refused.
    check("a buffer written into itself shifted", write_buffer(b, 1, b), 0);
    // The text that replaces a colour code is not searched for codes again, so "%^B%^" stays
    // although "B" has an entry. A delimiter longer than the text leaves it whole.
    check("text efuns on their own results",
          ({ replace_string("abc", "abc", ""), replace_string("aa", "a", "aa"), strsrch("abc", "abc", 1),
             explode("abc", "abc" + "x"), explode("aaaaa", "aa"), explode("aaaa", "aa"), explode("abab", "aba"),
             terminal_colour("%^A%^", ([ "A" : "%^B%^", "B" : "x" ])) }),
          ({ "", "aaaa", 0, ({ "abc" }), ({ "a" }), ({ }), ({ "b" }), "%^B%^" }));
}

// Callbacks that drop the last reference the caller had to their input,
// and more efuns at the ends of their argument ranges.
void callbacks() {
    class pair p = new(class pair);
    mapping m;
    mixed r;
    string d = repeat_string("-", 100), t;

    ga = ({ 1, 2, 3 });
    // ga becomes 0 at the first call, but the elements still have to be added up: 1 + 2 + 3.
    check("implode whose callback drops its array", implode(ga, (: clear_add :)), 6);
    ga = ({ 1, 2, 3 });
    check("filter whose callback drops its array", filter(ga, (: clear_keep :)), ({ 1, 2, 3 }));
    ga = ({ 3, 1, 2 });
    check("sort_array whose callback drops its array", sort_array(ga, (: clear_cmp :)), ({ 1, 2, 3 }));
    ga = ({ 1, 2, 3 });
    // The third argument replaces 0 as the key that is left out. Without -1 the group of the even
    // number would be missing.
    check("unique_array whose callback drops its array", unique_array(ga, (: clear_key :), -1),
          ({ ({ 1, 3 }), ({ 2 }) }));
    ga = ({ 1, 2, 3 });
    r = unique_mapping(ga, (: clear_key :));
    check("unique_mapping whose callback drops its array", ({ r[1], r[0] }), ({ ({ 3, 1 }), ({ 2 }) }));
    gm = ([ "a" : 1, "b" : 2 ]);
    r = map(gm, (: clear_value :));
    check("map whose callback drops its mapping", ({ r["a"], r["b"], gm }), ({ 2, 4, 0 }));
    gm = ([ "a" : 1, "b" : 2 ]);
    r = filter(gm, (: clear_keep :));
    check("filter whose callback drops its mapping", ({ r["a"], r["b"], sizeof(r) }), ({ 1, 2, 2 }));
    ga = ({ "b", "a" });
    // The comma first drops the array and then gives the value, while $1 must still be usable.
    check("map over an array whose callback drops it", map(ga, (: ga = 0, $1 + "!" :)), ({ "b!", "a!" }));

    // An error in a callback leaves the input as it was.
    ga = ({ 3, 2, 1 });
    gm = ([ "a" : 1, "b" : 2, "c" : 3 ]);
    t = "abc";
    // In the text 'b' becomes 2 through $1 - 'a' + 1. implode() passes 2 as its second argument,
    // so it fails on its first step with the elements.
    check("errors in callbacks",
          ({ catch (sort_array(ga, (: boom($1) - boom($2) :))), catch (unique_array(ga, (: boom :))),
             catch (unique_mapping(ga, (: boom :))), catch (implode(ga, (: boom($2) :))), catch (map(ga, (: boom :))),
             catch (filter(ga, (: boom :))), catch (map(gm, (: boom($2) :))), catch (filter(gm, (: boom($1) :))),
             catch (map(t, (: boom($1 - 'a' + 1) :))) }),
          map(allocate(9), (: "*boom\n" :)));
    check("the inputs after errors in callbacks", ({ ga, gm, t }),
          ({ ({ 3, 2, 1 }), ([ "a" : 1, "b" : 2, "c" : 3 ]), "abc" }));
    // The column still has lines to print when %d meets a string. The second sprintf must not pick
    // up those lines.
    check("sprintf after an error with a column pending",
          ({ catch (sprintf("%-=5s%d", "aa bb cc", "x")), sprintf("%-=5s", "aa bb cc") }),
          ({ "*ERROR: (s)printf(): Incorrect argument type to %d.\n", "aa bb\ncc" }));
    check("sprintf after an error with a table pending",
          ({ catch (sprintf("%-#10s%d", "a\nb\nc", "x")), sprintf("%-#10s", "a\nb") }),
          ({ "*ERROR: (s)printf(): Incorrect argument type to %d.\n", "a  b" }));
    t = 0;

    // The last two arguments are the first and last occurrence to replace, counted from 1. From -5
    // to 2 covers two of the three, giving "bbbba"; a range that lies wholly outside changes
    // nothing.
    check("replace_string at the ends of the occurrence range",
          ({ replace_string("aaa", "a", "b", INT_MIN, INT_MAX), replace_string("aaa", "a", "b", INT_MAX, INT_MAX),
             replace_string("aaa", "a", "bb", -5, 2), replace_string("aaa", "a", "b", INT_MIN, -1) }),
          ({ "bbb", "aaa", "bbbba", "aaa" }));
    check("member_array from a huge start in a string", catch (member_array('a', "abc", INT_MAX)),
          "*Index to start search from in member_array() is > string length.\n");
    // The size is no more than a hint: the huge one must not fail and a negative one must still
    // give a mapping that can be added to.
    m = allocate_mapping(INT_MAX);
    for (int i = 0; i < MAX_ARRAY; i++)
        m[sprintf("%d", i)] = i;
    check("a mapping allocated with a huge size, filled", ({ sizeof(m), m["14999"], m["0"] }), ({ MAX_ARRAY, 14999, 0 }));
    check("allocate_mapping of the smallest int", sizeof(allocate_mapping(INT_MIN) + ([ 1 : 2 ])), 1);
    // The 14999 gaps between empty pieces hold 100 characters each, so the text consists of its
    // delimiter alone and explode() by it gives nothing.
    t = implode(map(allocate(MAX_ARRAY), (: "" :)), d);
    check("implode with a long delimiter far past the maximum length",
          ({ strlen(t), t[0..1], explode(t, d), sizeof(explode(t, "")), strsrch(t, "+"), replace_string(t, d, "") }),
          ({ 100 * (MAX_ARRAY - 1), "--", ({ }), MAX_ARRAY, -1, "" }));
    check("explode of the long text by a piece of its delimiter", explode(t, "--"), ({ }));
    r = explode("x" + t, "--");
    // The rest, longer than the maximum, is cut to it like every new string.
    check("explode of the long text after a character", ({ sizeof(r), r[0], r[1], strlen(r[<1]) }),
          ({ MAX_ARRAY, "x", "", MAX_STRING }));
    t = 0;
    // Subtraction and mapping keys find a class instance by identity, whereas member_array() gives
    // -1 for it.
    check("a class in subtraction, as a key and as a member", ({ ({ p, 1 }) - ({ p }), ([ p : 1 ])[p], member_array(p, ({ p })) }),
          ({ ({ 1 }), 1, -1 }));
    check("sort_array of classes", catch (sort_array(({ p, p }), 1)),
          "*built-in sort_array() can only handle homogeneous arrays of strings/ints/floats/arrays\n");
    // $(p) is taken when the function is made, so both calls give the same instance as the key and
    // one group results.
    check("unique_array of a class key", sizeof(unique_array(({ 1, 2 }), (: $(p) :))), 1);
}

// Results of efuns given to efuns that do not take them: the argument
// check prints what it got.
void arguments() {
    // The variables are mixed, so the wrong kinds get past the compiler and are refused by the
    // check at run time.
    mixed ex = explode("a b", " "), num = crc32("abc"), fl = to_float("1.5"), bf = allocate_buffer(2), r;
    mixed mp = unique_mapping(({ }), (: $1 :));
    // ({ error, expected })
    mixed *table = ({
        ({ catch (r = explode(ex, ",")),
           "*Bad argument 1 to explode()\nExpected: string Got: ({ /* sizeof() == 2 */\n  \"a\",\n  \"b\"\n}).\n" }),
        ({ catch (r = ctime(fl)), "*Bad argument 1 to ctime()\nExpected: int Got: 1.5.\n" }),
        ({ catch (r = to_int(mp)), "*Bad argument 1 to to_int()\nExpected: int or string or float or buffer Got: ([ ]).\n" }),
        ({ catch (r = allocate(bf)), "*Bad argument 1 to allocate()\nExpected: int Got: <buffer>.\n" }),
        ({ catch (r = strsrch(num, "a")), "*Bad argument 1 to strsrch()\nExpected: string Got: -891568579.\n" }),
        ({ catch (r = unique_mapping(mp, (: $1 :))), "*Bad argument 1 to unique_mapping()\nExpected: array Got: ([ ]).\n" }),
        ({ catch (r = write_buffer(bf, fl, 1)), "*Bad argument 2 to write_buffer()\nExpected: int Got: 1.5.\n" }),
        ({ catch (r = map(fl, (: $1 :))), "*Bad argument 1 to map()\nExpected: string or array or mapping Got: 1.5.\n" }),
        ({ catch (r = implode(ex, num)), "*Bad argument 2 to implode()\nExpected: string or function Got: -891568579.\n" }),
        ({ catch (r = sprintf("%s", ex)), "*(s)printf(): Incorrect argument to type %s. (arg: 0)\n" }),
    });
    // The name of a check is the start of the expected error on one line, at most 61 characters of
    // it; the comparison uses the full text.
    foreach (mixed *e in table)
        check("argument error " + replace_string(e[1], "\n", " ")[0..60], e[0], e[1]);
}

// Of this file's globals the parts share only ga and gm, which are set anew before each use, so no
// part depends on one that ran earlier.
void run() {
    strings();
    long_strings();
    formats();
    arrays();
    mappings();
    buffers();
    conversions();
    bits();
    clock();
    edges();
    callbacks();
    arguments();
}
