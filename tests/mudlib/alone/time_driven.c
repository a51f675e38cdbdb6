// time_driven.c — the work that follows the heart-beat timer: heart beats,
// call-outs, the scan for resets at the first heart-beat cycle, and the
// clock.  With -t none of it ever runs.
//
// test_resets.py runs this world with a port, with and without -t (and
// with -t the flag -fheart_beats_off, which tells this group what to
// expect), and connects a client some seconds after start-up; the client's
// /obj/visitor calls visit() here.
#include <check.h>

object beater, due;
int started, called_out;

void run() {
    started = time();
    beater = clone_object("/obj/beater");
    // Due for a reset at once, so the first scan resets it.
    due = clone_object("/obj/scanned", "due");
    due->touch();
    set_reset(due, -1);
    call_out("note_call_out", 0);
    wait_here();
}

void note_call_out() {
    called_out++;
}

void visit() {
    int off = member_array("heart_beats_off", RUNNER->query_flags()) >= 0;
    // what, got, want with heart beats, want with -t
    mixed *cases = ({
        ({ "the heart beat is set", query_heart_beat(beater), 1, 1 }),
        ({ "more than one heart beat ran", beater->query_beats() > 1, 1, 0 }),
        ({ "calls of the call-out", called_out, 1, 0 }),
        ({ "the first scan's resets of the object due",
           "/obj/scan_log"->query_events("due"), ({ "reset" }), ({ }) }),
        ({ "the clock moved on", time() > started, 1, 0 }),
    });
    foreach (mixed *c in cases)
        check((off ? "with -t: " : "with heart beats: ") + c[0], c[1], off ? c[3] : c[2]);
    finished();
}
