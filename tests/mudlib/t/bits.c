// bits.c — bit strings: six bits to a character, across character
// boundaries and up to the configured largest bit.
#include <check.h>

// "maximum bits in a bitfield" in config.velmor
#define MAX_BITS 1200

// A character stores its six bits as a value from 0 to 63 added to a space (32), lowest bit first.
// So "!" has bit 0, "@" has bit 5, and "_" has all six; clearing bit 3 of "_" takes 8 from 95 and
// leaves "W" (87). Setting a bit past the end pads with spaces: bit 100 is bit 4 of character 16,
// which becomes "0".
void run() {
    // ({ text, bit, set_bit, clear_bit, test_bit })
    mixed *table = ({
        ({ "", 0, "!", "", 0 }),
        ({ "", 5, "@", "", 0 }),
        ({ "", 6, " !", "", 0 }),
        ({ "", 7, " \"", "", 0 }),
        ({ "@", 5, "@", " ", 1 }),
        ({ "@", 6, "@!", "@", 0 }),
        ({ "@!", 5, "@!", " !", 1 }),
        ({ "@!", 6, "@!", "@ ", 1 }),
        ({ "@!", 7, "@#", "@!", 0 }),
        ({ "_", 3, "_", "W", 1 }),
        ({ "!", 100, "!" + repeat_string(" ", 15) + "0", "!", 0 }),
        ({ "", MAX_BITS, repeat_string(" ", MAX_BITS / 6) + "!", "", 0 }),
    });
    string s, kept = "  ";
    mixed err;

    foreach (mixed *c in table) {
        string name = sprintf("%O bit %d", c[0], c[1]);
        check("set_bit " + name, set_bit(c[0], c[1]), c[2]);
        // Clearing neither pads nor trims: a bit past the end returns the text as it was, and a
        // character left without bits stays as a space.
        check("clear_bit " + name, clear_bit(c[0], c[1]), c[3]);
        check("test_bit " + name, test_bit(c[0], c[1]), c[4]);
    }

    // Bits 7 and 11 share character 1, giving 32 + 2 + 32 = 66, "B". Bit 12 is the first of
    // character 2, "!".
    s = set_bit(set_bit(set_bit("", 7), 11), 12);
    check("bits on both sides of a character boundary", s, " B!");
    check("next_bit from 0", next_bit(s, 0), 7);
    check("next_bit after a bit", next_bit(s, 7), 11);
    check("next_bit across a boundary", next_bit(s, 11), 12);
    check("next_bit after the last bit", next_bit(s, 12), -1);
    // The search begins after the given bit, except that 0 or a negative number also considers bit
    // 0. A loop that passes each result back in must therefore treat a result of 0 specially, or
    // it gets bit 0 again.
    check("next_bit starts at bit 0 for 0", next_bit("!", 0), 0);
    check("next_bit starts at bit 0 for a negative bit", next_bit("!", -5), 0);
    check("next_bit of bit 0 only after it", next_bit("!!", 1), 6);
    check("next_bit beyond the end", next_bit("!", 6), -1);
    check("next_bit of the empty string", next_bit("", 0), -1);
    check("next_bit without a set bit", next_bit("   ", 0), -1);

    // The limit is inclusive: bit 1200 is the first bit of character 200, so the text grows to 201
    // characters.
    s = set_bit("", MAX_BITS);
    check("the largest bit", ({ strlen(s), test_bit(s, MAX_BITS), next_bit(s, 0) }),
          ({ MAX_BITS / 6 + 1, 1, MAX_BITS }));
    check("clearing the largest bit", clear_bit(s, MAX_BITS), repeat_string(" ", MAX_BITS / 6 + 1));
    check("test_bit past the largest bit", test_bit(s, MAX_BITS + 1), 0);

    // The results are dropped; what counts is that kept still holds two spaces after a changed
    // copy was made from it.
    s = set_bit(kept, 0);
    s = clear_bit("!!", 0);
    check("bit changes leave other holders alone", kept, "  ");

    // ({ expression, error })
    err = ({
        ({ catch (set_bit("", MAX_BITS + 1)), "*set_bit() bit requested: 1201 > maximum bits: 1200\n" }),
        ({ catch (set_bit("", -1)), "*Bad argument 2 (negative) to set_bit().\n" }),
        ({ catch (set_bit("\x1f", 0)), "*Illegal bit pattern in set_bit character 0\n" }),
        ({ catch (set_bit(" `", 6)), "*Illegal bit pattern in set_bit character 1\n" }),
        ({ catch (clear_bit("", MAX_BITS + 1)), "*clear_bit() bit requested : 1201 > maximum bits: 1200\n" }),
        ({ catch (clear_bit("", -1)), "*Bad argument 2 (negative) to clear_bit().\n" }),
        ({ catch (clear_bit("a", 0)), "*Illegal bit pattern in clear_bit character 0\n" }),
        ({ catch (clear_bit(" \x7f", 11)), "*Illegal bit pattern in clear_bit character 1\n" }),
        ({ catch (set_bit("", 2147483647)), "*set_bit() bit requested: 2147483647 > maximum bits: 1200\n" }),
        ({ catch (set_bit("", -2147483648)), "*Bad argument 2 (negative) to set_bit().\n" }),
        ({ catch (test_bit("!", -1)), "*Bad argument 2 (negative) to test_bit().\n" }),
        ({ catch (test_bit("!", -5)), "*Bad argument 2 (negative) to test_bit().\n" }),
    });
    // The slice cuts the leading star and the final newline from the message to make a label.
    foreach (mixed *e in err)
        check("bit error " + e[1][1..<2], e[0], e[1]);
    check("test_bit of -6 is beyond the end", test_bit("!", -6), 0);
    check("the extreme bit numbers",
          ({ test_bit("!", 2147483647), test_bit("!", -2147483648), next_bit("!", 2147483647),
             next_bit("!", -2147483648), clear_bit("!", MAX_BITS) }),
          ({ 0, 0, -1, 0, "!" }));
    // Only the character that holds the bit is checked, so the "a" after it passes through
    // unchanged, though the same character is refused when it is addressed itself.
    check("an illegal character elsewhere is left alone", set_bit(" a", 0), "!a");
}
