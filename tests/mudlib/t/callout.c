// callout.c — call-outs by name: order, arguments, removal and lookup by
// name and by handle, call_out_info, an erroring call-out not stopping the
// others, and a destructed owner's call-outs dropped.
#include <check.h>

// Records what ran, in order. The call-outs append to it, and after() compares the whole list.
string *fired = ({ });
object victim;

void note(string what) { fired += ({ what }); }
void note_args(int a, string b, mixed *c) { fired += ({ sprintf("%d %s %O", a, b, c) }); }
// Adds its entry before raising, so the log shows that it ran although it fails.
void boom() { fired += ({ "boom" }); error("[expected] planned failure\n"); }
// The target of call-outs that are removed before they are due; an entry from it in the log is a
// failure.
void never() { fired += ({ "never" }); }

// The expected list is the reverse of the scheduling order. So "after-boom" runs before "boom",
// and it is "b", the entry of note_args and "a" that show the error did not stop the rest.
void after() {
    check("same-second call-outs run last in first out, arguments kept, error did not stop the rest",
          fired, ({ "c", "after-boom", "boom", "b", "1 two ({ /* sizeof() == 1 */\n  3\n})", "a" }));
    check("removed and destructed owners' call-outs did not run", member_array("never", fired), -1);
    check("nothing of ours is left", sizeof(filter(call_out_info(), (: $1[0] == this_object() :))), 0);
    finished();
}

void run() {
    int h;
    mixed *info;

    call_out("note", 1, "a");
    call_out("note_args", 1, 1, "two", ({ 3 }));
    call_out("note", 1, "b");
    call_out("boom", 1);
    call_out("note", 1, "after-boom");
    call_out("note", 1, "c");

    h = call_out("never", 1);
    check("a handle is positive", h > 0, 1);
    check("find_call_out by handle", find_call_out(h), 1);
    check("remove_call_out by handle gives the time left", remove_call_out(h), 1);
    check("a removed handle finds nothing", find_call_out(h), -1);
    check("a handle of 0 finds nothing", find_call_out(0), -1);
    check("a negative handle finds nothing", find_call_out(-5), -1);

    call_out("never", 30);
    check("find_call_out by name", find_call_out("never"), 30);
    // The function name is needed in the filter, because the one-second call-outs of this object
    // are still pending here.
    info = filter(call_out_info(), (: $1[0] == this_object() && $1[1] == "never" :));
    check("call_out_info lists object, function and delay", sizeof(info) ? info[0][2] : -1, 30);
    check("remove_call_out by name", remove_call_out("never"), 30);
    check("remove_call_out of a name with none pending", remove_call_out("never"), -1);

    victim = clone_object("/obj/callout_owner");
    victim->start_call_out("never_in_victim", 1);
    destruct(victim);

    // The longer delay lets the one-second group finish first. after() then calls finished(),
    // which ends the wait begun by wait_here().
    call_out("after", 3);
    wait_here();
}
