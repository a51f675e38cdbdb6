// uids.c — user ids: what creator_file gives, what an object passes on to
// the objects it loads and clones, seteuid and export_uid.
#include <check.h>

void run() {
    object alice, a1, a2, plain;

    // The runner (Root) loads the groups, which belong to the backbone: they
    // take the runner's effective user id.
    check("a group's user id", getuid(this_object()), "Root");
    check("its effective user id", geteuid(this_object()), "Root");
    check("the master's", getuid(master()), "Root");

    alice = load_object("/u/alice/worker");
    check("creator_file names the owner", getuid(alice), "alice");
    // The backbone's objects take the loader's effective user id.
    a1 = alice->do_clone("/obj/thing");
    check("a backbone clone takes the cloner's euid", getuid(a1), "alice");
    check("seteuid allowed", alice->do_seteuid("bob"), 1);
    check("geteuid after seteuid", geteuid(alice), "bob");
    check("uid unchanged by seteuid", getuid(alice), "alice");
    a2 = alice->do_clone("/obj/thing");
    check("the new euid is passed on", ({ getuid(a2), geteuid(a2) }), ({ "bob", "bob" }));
    check("seteuid refused by the master", alice->do_seteuid("Forbidden"), 0);
    check("a refused seteuid changes nothing", geteuid(alice), "bob");
    // An object of the loader's own uid gets the loader's uid and euid.
    check("same uid: the loader's ids", getuid(alice->do_clone("/u/alice/worker")), "alice");

    check("export_uid to an object with an euid", alice->do_export(a1), 0);
    check("seteuid(0)", alice->do_seteuid(0), 1);
    check("no euid", geteuid(alice), 0);
    check("loading without an euid", alice->try_load("/obj/room2"),
          "*Can't load objects when no effective user.\n");
    check("cloning without an euid", alice->try_clone("/obj/thing"),
          "*Object must call seteuid() prior to calling clone_object().\n");
    check("exporting without an euid", alice->try_export(a1), "*Illegal to export uid 0\n");
    check("seteuid of another number", catch (seteuid(1)),
          "*Bad argument 1 to seteuid()\n");

    plain = clone_object("/obj/thing");
    alice->do_seteuid("carol");
    plain->remove_euid();
    check("export_uid to an object without an euid", alice->do_export(plain), 1);
    check("its uid is the exporter's euid", getuid(plain), "carol");
    check("its euid stays unset", geteuid(plain), 0);
    foreach (object ob in ({ alice, a1, a2, plain }))
        destruct(ob);
}
