// heart_beat.c — heart beats run in a live world, and one that fails is
// turned off.
#include <check.h>

object steady, failing;

void run() {
    steady = clone_object("/obj/beater");
    failing = clone_object("/obj/beater");
    failing->set_fail();
    check("set_heart_beat turns it on", query_heart_beat(steady), 1);
    wait_here();
    call_out("look", 4);
}

void look() {
    check("heart beats ran", steady->query_beats() > 0, 1);
    check("a failing heart beat ran once", failing->query_beats(), 1);
    check("and was turned off", query_heart_beat(failing), 0);
    check("the other one is still on", query_heart_beat(steady), 1);
    destruct(steady);
    destruct(failing);
    finished();
}
