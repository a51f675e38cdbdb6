// simul.c — simul_efuns: calls, what they see of their caller, overrides,
// and reloading the simul_efun object.
#include <check.h>

// after_edit() carries on once the edited file is in place, and it alone calls finished().
void run() {
    object user, old, now;

    check("a simul_efun", sefun_version(), 1);
    check("an inherited simul_efun", sefun_inherited(), "inherited");
    user = load_object("/obj/sefun_user");
    check("previous_object and origin inside", user->echo(5), ({ user, "simul", 5 }));
    check("a simul_efun overrides the efun", capitalize("abc"), "CAP:Abc");
    check("efun:: reaches the efun", efun::capitalize("abc"), "Abc");
    check("a static function is no simul_efun", catch (load_object("/obj/uses_static")),
          "*Error in loading object '/obj/uses_static'\n");

    old = find_object("/secure/simul_efun");
    // The destruct clears old, and a copy is already there under the same name on the next line.
    destruct(old);
    now = find_object("/secure/simul_efun");
    check("destructing the simul_efun object reloads it", ({ old, objectp(now) }), ({ 0, 1 }));
    // user was loaded before the destruct, so its compiled calls have to find the new copy without
    // a reload.
    check("calls go to the new one", user->echo(6), ({ user, "simul", 6 }));
    check("its user id", getuid(now), "Root");

    debug_message("EDIT secure/simul_efun.c v2");
    wait_here();
    call_out("after_edit", 1);
}

void after_edit() {
    // The edited file takes effect only when the object is destructed and loaded again.
    destruct(find_object("/secure/simul_efun"));
    check("code compiled earlier calls the new copy", sefun_version(), 2);
    // This name was still a simul_efun when the present file was compiled, so the loss shows up
    // only at the call.
    check("a function that went away", catch (sefun_gone()), "*Function is no longer a simul_efun.\n");
    check("the others still work", sefun_inherited(), "inherited");
    finished();
}
