// crypt.c — password hashes: round trips with a drawn and a given salt,
// known hashes, salts the system refuses, and oldcrypt's two-character
// salt.
#include <check.h>

// The letters with "." and "/"; des_like() adds the ten digits, which makes 64 characters.
#define SALT_CHARS "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ./"

// A drawn salt gives a modern hash.
int modern(string h) {
    // "$y$" marks a yescrypt hash and "$6$" one of SHA-512; which of them comes depends on the
    // system, so both pass.
    return h[0..2] == "$y$" || h[0..2] == "$6$";
}

int des_like(string h) {
    // A traditional DES hash is two characters of salt followed by eleven of hash.
    if (strlen(h) != 13)
        return 0;
    foreach (int c in h)
        if (strsrch(SALT_CHARS + "0123456789", c) < 0)
            return 0;
    return 1;
}

void run() {
    mixed bad = ({ });
    string h1 = crypt("secret", 0), h2 = crypt("secret", 0), h3 = crypt("secret", "a");
    string o1 = oldcrypt("secret", 0), o2 = oldcrypt("secret", 0), o3 = oldcrypt("secret", 0);
    // ({ text, salt, hash })
    mixed *known = ({
        ({ "secret", "ab", "abNANd1rDfiNc" }),
        ({ "", "ab", "abmF1QH4PEr.E" }),
        ({ "secret", "$6$saltsalt$",
           "$6$saltsalt$TVLlQcbpFVof5W3Yz4DTP6gRstiNuHwwTt6GLc1E5n0U0aDehy0S5knV8wiOQSpT0Y77vwPZN.Pq.H91p5hVO1" }),
        ({ "secret", "$1$abcdefgh$", "$1$abcdefgh$cHJi5PXp/ki/ktXzqlk6I1" }),
        // a salt the system refuses gives a text no hash can equal
        ({ "x", "!!", "*0" }),
        ({ "x", "*0", "*1" }),
        ({ "x", "*0abc", "*1" }),
    });

    check("a drawn salt, or one of one character, gives a modern hash", ({ modern(h1), modern(h2), modern(h3) }), ({ 1, 1, 1 }));
    check("a drawn salt differs each call", h1 != h2, 1);
    // A hash carries its method and salt at its start, so giving it as the salt repeats the
    // calculation.
    check("a drawn hash verifies", ({ crypt("secret", h1), crypt("secret", h3) }), ({ h1, h3 }));
    check("a drawn hash refuses another text", crypt("secreT", h1) == h1, 0);
    check("a given salt is repeatable", crypt("secret", "xy"), crypt("secret", "xy"));
    check("a given salt is used unchanged", crypt("secret", "xy")[0..1], "xy");
    // A refused salt gives "*0", or "*1" if the salt itself starts with "*0", so the failure text
    // never equals the salt it was given.
    foreach (mixed *k in known)
        check(sprintf("crypt %O %O", k[0], k[1]), crypt(k[0], k[1]), k[2]);
    // Only the leading "ab" of the hash acts as the salt here.
    check("a hash verifies with itself as salt", crypt("secret", "abNANd1rDfiNc"), "abNANd1rDfiNc");

    check("oldcrypt cuts a given salt to two characters",
          ({ oldcrypt("secret", "abcdef"), oldcrypt("secret", "abNANd1rDfiNc") }),
          ({ "abNANd1rDfiNc", "abNANd1rDfiNc" }));
    check("oldcrypt draws a two-character salt", ({ des_like(o1), des_like(o2), des_like(o3) }), ({ 1, 1, 1 }));
    // Two draws of so short a salt can agree by chance, so only three equal hashes count as a
    // failure.
    check("oldcrypt's drawn salts vary", o1 == o2 && o2 == o3, 0);
    check("an oldcrypt hash verifies", ({ oldcrypt("secret", o1), crypt("secret", o1) }), ({ o1, o1 }));
    // crypt() answers such a salt with a modern hash, while oldcrypt() stays with the 13-character
    // form.
    check("oldcrypt with a salt of one character draws one", des_like(oldcrypt("secret", "a")), 1);
    check("oldcrypt of a refused salt", oldcrypt("x", "!!"), "*0");
    check("crypt with a salt of the wrong kind", catch (crypt("x", bad)),
          "*Bad argument 2 to crypt()\nExpected: int or string Got: ({ }).\n");
}
