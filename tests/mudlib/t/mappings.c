// mappings.c — mappings as Marl code sees them: key identity, absent keys,
// the order of keys() and values() for small int keys, deletion, union,
// composition, size limits.
#include <check.h>

// The value of f lands in r and is dropped; the caller gets what catch yields, 0 when f ran
// without error, otherwise the error message.
mixed err(function f) {
    mixed r;
    return catch (r = evaluate(f));
}

void run() {
    mapping m = ([ ]), big, alias;
    mixed r;
    int i;

    m[0] = "zero";
    check("0 and 0.0 are one key", m[0.0], "zero");
    m["a" + "b"] = 1;
    check("a built string key is found by a constant", m["ab"], 1);
    // Reading an absent key gives 0, the same as a stored 0, so undefinedp() is needed to tell the
    // two apart.
    check("absent key", ({ m["none"], undefinedp(m["none"]) }), ({ 0, 1 }));
    check("present key is not undefined", undefinedp(m["ab"]), 0);
    check("duplicate keys in an aggregate", ([ 1 : 10, 1 : 20 ]), ([ 1 : 20 ]));
    check("sizeof", sizeof(([ 1 : 10, 1 : 20, 2 : 0 ])), 2);

    // Keys 0..15 share chain 0 (new entries go first); chains are walked
    // from the highest down; -16 lands in the last chain.
    check("keys of small ints", keys(([ 1 : 1, 2 : 2, 3 : 3 ])), ({ 3, 2, 1 }));
    check("values follow keys", values(([ 1 : "a", 2 : "b", 3 : "c" ])), ({ "c", "b", "a" }));
    // 16 is alone in the next chain, which is walked first; in chain 0 the later entry 1 stands
    // before 0.
    check("keys in two chains", keys(([ 0 : 1, 16 : 1, 1 : 1 ])), ({ 16, 1, 0 }));
    check("keys with a negative one", keys(([ 1 : 1, 2 : 1, 3 : 1, -16 : 1, 100 : 1 ])),
          ({ -16, 100, 3, 2, 1 }));
    // The first pass overwrites the "zero" stored under key 0. The string key has to go before
    // keys() is compared, leaving 20 int keys.
    for (i = 0; i < 20; i++)
        m[i * 16] = i;
    map_delete(m, "ab");
    // Each key is in a chain of its own, up to 304 / 16 = 19, so this strictly descending order
    // needs at least 20 chains.
    check("keys after growth", keys(m),
          ({ 304, 288, 272, 256, 240, 224, 208, 192, 176, 160, 144, 128, 112, 96, 80, 64, 48, 32, 16, 0 }));
    check("keys and values correspond", map(keys(m), (: $(m)[$1] :)), values(m));

    m = ([ 1 : 1, 2 : 2, 3 : 3 ]);
    // Both variables refer to one mapping, so a deletion through m shows in alias.
    alias = m;
    check("map_delete returns nothing", map_delete(m, 2), 0);
    check("map_delete removes the key in place", alias, ([ 1 : 1, 3 : 3 ]));
    map_delete(m, 99);
    check("map_delete of an absent key", sizeof(m), 2);
    // Only 0 and 0.0 share a payload word: 1.0 is not the key 1.
    map_delete(m, 1.0);
    check("map_delete with a float key of another pattern", sort_array(keys(m), 1), ({ 1, 3 }));

    check("union takes the right value", (([ 1 : 1 ]) + ([ 1 : 2, 3 : 3 ]))[1], 2);
    check("union with the smaller on the right", (([ 1 : 2, 3 : 3 ]) + ([ 1 : 1 ]))[1], 1);
    check("union holds both key sets", sort_array(keys(([ 1 : 2, 3 : 3 ]) + ([ 1 : 1, 4 : 4 ])), 1), ({ 1, 3, 4 }));
    check("union leaves its operands", ({ sizeof(alias + ([ 5 : 5 ])), sizeof(alias) }), ({ 3, 2 }));
    // The literal lists 3, 2, 1; inserting in that order, each at the front, leaves 1 first.
    check("a copy lists a chain in reverse", keys(([ 1 : 1, 2 : 2, 3 : 3 ]) + ([ ])), ({ 1, 2, 3 }));
    // Each left value is looked up as a key on the right: 10 leads to 1 and then 100, while 20
    // leads to 2, which is absent, so 20 is dropped.
    check("composition", ([ 10 : 1, 20 : 2 ]) * ([ 1 : 100 ]), ([ 10 : 100 ]));
    check("composition of strings", ([ "a" : "x", "b" : "y" ]) * ([ "y" : 1 ]), ([ "b" : 1 ]));

    check("allocate_mapping", sizeof(allocate_mapping(100)), 0);
    check("allocate_mapping negative", sizeof(allocate_mapping(-1)), 0);
    check("match_path longest prefix",
          ({ match_path(([ "/" : 1, "/a/" : 2 ]), "/a/b"), match_path(([ "/" : 1, "/a/" : 2 ]), "/b") }),
          ({ 2, 1 }));
    check("match_path without a match", undefinedp(match_path(([ "/a/" : 2 ]), "/b")), 1);
    // Grouped by length as a string: 11 and 13 have two characters, 2 has one. Within a group the
    // later element comes first.
    check("unique_mapping", unique_mapping(({ 11, 2, 13 }), (: sizeof("" + $1) :)),
          ([ 2 : ({ 13, 11 }), 1 : ({ 2 }) ]));

    check("map over a mapping", map(([ 1 : 2 ]), (: $1 + $2 :)), ([ 1 : 3 ]));
    check("filter over a mapping", filter(([ 1 : 2, 3 : 0 ]), (: $2 :)), ([ 1 : 2 ]));

    big = ([ ]);
    // Keys 0 to 14999 fill the mapping exactly to its limit, so -1 below would be entry 15001.
    for (i = 0; i < 15000; i++)
        big[i] = 1;
    check("the mapping size limit", catch (big[-1] = 1),
          "*Mapping exceeded maximum allowed size of 15000.\n");
    check("the count stays at the limit", sizeof(big), 15000);
    check("an existing key can still be set", catch (big[0] = 2), 0);
    check("union beyond the limit", catch (r = big + ([ -1 : 1 ])),
          "*Mapping exceeded maximum allowed size of 15000.\n");
    check("mapping index assignment through an lvalue creates the key", (m[7] = 1, m[7]), 1);
}
