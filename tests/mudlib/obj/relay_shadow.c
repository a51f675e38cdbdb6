// relay_shadow.c — a shadow that answers who() itself and also asks the
// object it shadows.
object target;

mixed start(object t) {
    target = t;
    return shadow(t, 1);
}

string who() { return "shadow"; }
string pass_who() { return target->who(); }
