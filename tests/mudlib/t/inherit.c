// inherit.c — loading through inherit chains and the inheritance efuns.
#include <check.h>

void run() {
    object a, c;

    a = load_object("/obj/inh_a");
    check("inherited functions run", a->from_a(), 9);
    check("inherited files were loaded first", objectp(find_object("/obj/inh_c")), 1);
    check("inherit_list", inherit_list(a), ({ "/obj/inh_b", "/obj/inh_d" }));
    check("shallow_inherit_list", shallow_inherit_list(a), ({ "/obj/inh_b", "/obj/inh_d" }));
    check("deep_inherit_list is breadth first with repeats", deep_inherit_list(a),
          ({ "/obj/inh_b", "/obj/inh_d", "/obj/inh_c", "/obj/inh_c" }));
    check("inherits: directly", inherits("/obj/inh_b", a), 1);
    check("inherits: further down", inherits("/obj/inh_c", a), 1);
    check("inherits: not at all", inherits("/obj/room", a), 0);
    check("inherits: not loaded", inherits("/obj/nowhere", a), 0);

    // A new program under an old name: the old one is inherited.
    c = find_object("/obj/inh_c");
    destruct(c);
    c = load_object("/obj/inh_c");
    check("inherits: an older program of that name", inherits("/obj/inh_c", find_object("/obj/inh_b")), 2);
    check("inherits: an older program further down", inherits("/obj/inh_c", a), 1);

    check("inheriting itself", catch (load_object("/obj/inh_self")), "*Illegal to inherit self.\n");
    check("an inherit cycle", catch (load_object("/obj/cyc_a")),
          "*Inherit chain too deep: > 30 when trying to load 'obj/cyc_a'.\n");
    // The failed chain gave its depth back: a long chain still loads.
    check("after the failed chain", objectp(load_object("/obj/inh_b")), 1);
    check("a missing inherited file", catch (load_object("/obj/inh_missing")),
          "*Inherited file '/obj/no_such_file' does not exist!\n");
}
