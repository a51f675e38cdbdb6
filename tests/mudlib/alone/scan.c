// scan.c — the scan for resets and clean-ups, in the one place where a short
// run sees it: at the first heart-beat cycle after start-up (the next scan is
// 900 seconds later).
//
// test_resets.py holds the driver back for some seconds right after it has
// read the clock at start-up, so that everything made here was last touched
// that long before the scan, as after a slow start.  It runs the world once
// with "time to reset" 2 and "time to clean up" 1 and the flag -fdue, so
// that the scan finds resets and clean-ups due, and once with both times an
// hour, when it finds nothing to do.
#include <check.h>

#define LOG "/obj/scan_log"

object touched, untouched, later, quitter, quitter_blueprint;
string quitter_name;
int made;

void run() {
    made = time();
    // Touched since its create: its reset comes when "time to reset" says.
    touched = clone_object("/obj/scanned", "touched");
    touched->touch();
    // Untouched since its create: not reset, however long ago that was.
    untouched = clone_object("/obj/scanned", "untouched");
    // Touched, but its next reset is an hour away.
    later = clone_object("/obj/scanned", "later");
    later->touch();
    set_reset(later, 3600);
    // Its clean_up destructs the blueprint, which the scan reaches later
    // (the object list is newest first).
    quitter_blueprint = load_object("/obj/scan_quitter");
    quitter = clone_object("/obj/scan_quitter", quitter_blueprint);
    quitter_name = file_name(quitter);
    wait_here();
    // The call-out runs after the scan: both follow the heart-beat timer,
    // the scan first.
    call_out("look", 0);
}

void look() {
    int due = member_array("due", RUNNER->query_flags()) >= 0;
    // label, events when due, events when not due
    mixed *cases = ({
        // The reset is a call into it, so it is not idle for the clean-up
        // that follows in the same scan.
        ({ "touched", ({ "reset" }), ({ }) }),
        // Clones get 0.
        ({ "untouched", ({ "clean_up(0)" }), ({ }) }),
        ({ "later", ({ "clean_up(0)" }), ({ }) }),
        // The blueprint gets its program's reference count: itself and
        // its three clones.
        ({ "/obj/scanned", ({ "clean_up(4)" }), ({ }) }),
        ({ quitter_name, ({ "clean_up(0)" }), ({ }) }),
        // Destructed by the quitter before the scan came to it.
        ({ "/obj/scan_quitter", ({ }), ({ }) }),
    });
    // The hold at start-up worked: the scan came later than "time to clean
    // up" (integer slot 2, after the 14 string slots) after the objects
    // were made.
    if (due)
        check("the scan came after more than the time to clean up",
              LOG->query_first_time() - made > get_config(14 + 2), 1);
    foreach (mixed *c in cases)
        check((due ? "due: " : "not due: ") + "what " + c[0] + " got",
              LOG->query_events(c[0]), due ? c[1] : c[2]);
    check("the quitter destructed itself and its blueprint in the scan",
          ({ objectp(quitter), objectp(quitter_blueprint) }), due ? ({ 0, 0 }) : ({ 1, 1 }));
    finished();
}
