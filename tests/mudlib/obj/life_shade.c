// life_shade.c — a shadow for the lifecycle group.  Its query_x asks the
// bottom of the chain (which lands on the object directly below it) and
// appends its own digit; during that call it may first unlink another
// shadow or destruct an object (the string "self": itself).  Its heart
// beat notes who this_player() is and may destruct an object too.
#define LOG "/obj/life_log"

object bottom;
int digit;
object unlink;
mixed victim;
object beat_victim;

object start(object target, int d) {
    bottom = target;
    digit = d;
    return shadow(target, 1);
}

void set_unlink(object s) { unlink = s; }
void set_victim(mixed v) { victim = v; }

int query_x() {
    int below = -1;
    if (unlink) {
        remove_shadow(unlink);
        unlink = 0;
    }
    if (victim) {
        mixed v = victim == "self" ? this_object() : victim;
        victim = 0;
        destruct(v);
    }
    if (bottom)
        below = bottom->query_x();
    return below * 10 + digit;
}

void start_beat(object v) {
    beat_victim = v;
    set_heart_beat(1);
}

void heart_beat() {
    LOG->note("shade beat tp " + LOG->label_of(this_player()));
    if (beat_victim)
        destruct(beat_victim);
}

object *me() {
    return ({ this_object(), previous_object() });
}
