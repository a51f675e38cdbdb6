// shadow.c — shadows: calls go to the topmost shadow, the refusals, and
// what destruction does to a chain.
#include <check.h>

void run() {
    object target, s1, s2, other, ns;

    target = clone_object("/obj/target");
    s1 = clone_object("/obj/shadower");
    check("shadow() gives the shadowed object", s1->start(target), target);
    check("calls go to the shadow", target->query_x(), 2);
    check("functions the shadow lacks still answer", target->who(), "target");
    check("shadow(ob, 0) names the shadow", shadow(target, 0), s1);
    check("query_shadowing", query_shadowing(s1), target);
    check("already shadowing", catch (s1->start(target)), "*shadow: Already shadowing.\n");

    s2 = clone_object("/obj/shadower");
    check("a second shadow goes on top of the first", s2->start(target), s1);
    check("shadow of a shadow", query_shadowing(s2), s1);
    check("can't shadow a shadow directly", catch (clone_object("/obj/shadower")->start(s1)),
          "*shadow: Can't shadow a shadow.\n");
    check("can't shadow self", catch (s2->start(s2)), "*shadow: Can't shadow self\n");
    check("can't shadow the master", catch (clone_object("/obj/shadower")->start(master())),
          "*shadow: cannot shadow the master object.\n");
    check("nomask functions", catch (clone_object("/obj/shadower")->start(load_object("/obj/nomask_target"))),
          "*Illegal to shadow 'nomask' function \"query_x\".\n");
    ns = load_object("/obj/noshadow_target");
    check("valid_shadow refuses", clone_object("/obj/shadower")->start(ns), 0);

    // Removing the middle shadow joins its neighbours.  (s1->remove()
    // would run in s2, which shadows s1.)
    check("calls to a shadow go to its own shadow", s1->query_x(), 2);
    check("remove_shadow", remove_shadow(s1), 1);
    check("the chain closes up", query_shadowing(s2), target);
    check("remove_shadow of a non-shadow", remove_shadow(s1), 0);
    check("the top shadow answers", target->query_x(), 2);

    // Destructing a shadow only unlinks it.
    destruct(s2);
    check("the target after its shadow went", ({ target->query_x(), shadow(target, 0) }), ({ 1, 0 }));

    // Destructing the bottom of a chain takes every shadow with it.
    s1 = clone_object("/obj/shadower");
    s2 = clone_object("/obj/shadower");
    s1->start(target);
    s2->start(target);
    destruct(target);
    check("the whole chain is destructed", ({ target, s1, s2 }), ({ 0, 0, 0 }));
    other = clone_object("/obj/target");
    destruct(other);
}
