// master.c — the master applies of loading, and replacing the master.
#include <check.h>

// Held here rather than in a local variable: a destruct clears every value
// on the stack that names its object, even when it then fails.
object kept;

// Control passes from here to try_broken(), try_selfdest() and after_restore() through call_outs.
// Each step relies on the master file being in the state that the step before it announced with
// debug_message, so the steps can't be reordered.
void run() {
    object v, v2, b1, b2, old;
    mixed err;

    check("valid_object refuses", catch (load_object("/denied/thing")),
          "*master object: valid_object() denied permission to load '/denied/thing'.\n");
    check("the refused object is gone", find_object("/denied/thing"), 0);
    check("creator_file without a string", catch (load_object("/nocreator/thing")),
          "*Illegal object to load: return value of master::creator_file() was not a string.\n");
    check("that object is gone too", find_object("/nocreator/thing"), 0);

    catch (load_object("/obj/bad"));
    // The catch above drops the text of the load error. What counts is the message the master
    // stored, which names the file without a leading slash.
    check("compile errors go to log_error", master()->query_last_compile_message(),
          "obj/bad.c line 4: parse error\n");
    // The caught text only says that the load failed; the reason is in the message read next. Each
    // failed compile replaces that message, so no other bad load may come between the two checks.
    check("valid_override refuses efun::", catch (load_object("/obj/nooverride_user")),
          "*Error in loading object '/obj/nooverride_user'\n");
    check("with a compile error", master()->query_last_compile_message(),
          "obj/nooverride_user.c line 3: Invalid simulated efunction override\n");

    catch (error("seen\n"));
    check("caught errors reach error_handler", master()->query_last_error()["error"], "*seen\n");

    check("flag() got the -f words", RUNNER->query_flags(), ({ "hello", "world" }));
    check("epilog() got -e", RUNNER->query_epilog_flag(), 1);

    // Virtual objects.
    v = load_object("/virtual/alpha");
    check("a virtual object takes its name", file_name(v), "/virtual/alpha");
    check("virtualp", virtualp(v), 1);
    check("compile_object was asked for the name", v->query_asked_for(), "/virtual/alpha");
    // A name the master makes no object for gives 0 here, not an error to catch.
    check("compile_object without an object", load_object("/virtual/none"), 0);
    // v still holds the object loaded under this name, so the clone has to be a different object.
    v2 = clone_object("/virtual/alpha");
    check("a virtual object in use: the master makes another", v2 != v, 1);
    check("under a clone name", explode(file_name(v2), "#")[0], "/virtual/alpha");
    check("the new one", ({ virtualp(v2), v2->query_asked_for() }), ({ 1, "/virtual/alpha" }));
    // Nothing has loaded this name before. The object made for it becomes the clone and gets a
    // name with "#", so find_object() on the plain name gives 0.
    b1 = clone_object("/virtual/beta");
    check("a virtual object nothing holds is handed out itself",
          ({ explode(file_name(b1), "#")[0], find_object("/virtual/beta") }), ({ "/virtual/beta", 0 }));
    // b1 no longer answers to the plain name, so this call can't hand it out again.
    b2 = clone_object("/virtual/beta");
    check("the next clone asks compile_object again", b2 != b1 && objectp(b2), 1);
    foreach (object ob in ({ v, v2, b1, b2 }))
        destruct(ob);

    // A new master replaces a destructed one.
    old = master();
    destruct(old);
    // The destruct also clears the variable, so 0 here means that the object is gone.
    check("the old master is destructed", old, 0);
    check("a new master took its place", objectp(master()) && master() == find_object("/secure/master"), 1);
    check("it has the root user id", getuid(master()), "Root");
    // The same refusal as at the start shows that the driver now sends its applies to the
    // replacement.
    check("the new master answers", catch (load_object("/denied/thing")),
          "*master object: valid_object() denied permission to load '/denied/thing'.\n");

    debug_message("EDIT secure/master.c broken");
    // run() returns before the test is over. finished(), at the end of after_restore(), is the
    // counterpart of this call.
    wait_here();
    call_out("try_broken", 1);
}

void try_broken() {
    // This must be set before the destruct, as it is what the surviving master is compared with.
    // try_selfdest() uses the same value again.
    kept = master();
    check("a master that does not compile", catch (destruct(master())),
          "*Error in loading object '/secure/master'\n");
    check("the old one stays master under its name",
          ({ objectp(kept), master() == kept, find_object("/secure/master") == kept }), ({ 1, 1, 1 }));
    debug_message("EDIT secure/master.c selfdest");
    call_out("try_selfdest", 1);
}

void try_selfdest() {
    // Here the file compiles but no new object is left, so the error differs from the one for a
    // compile failure. It also has no newline at its end.
    check("a master whose copy destructs itself", catch (destruct(master())),
          "*Destruct on vital object failed: new copy failed to reload.");
    check("the old one still stays", ({ master() == kept, find_object("/secure/master") == kept }), ({ 1, 1 }));
    debug_message("RESTORE secure/master.c");
    call_out("after_restore", 1);
}

void after_restore() {
    // With the working file back, the destruct that failed in the two steps before goes through.
    destruct(master());
    check("the restored master replaces it", objectp(master()) && master() != kept, 1);
    finished();
}
