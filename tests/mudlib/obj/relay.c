// relay.c — passes a call on, so that the callee has two callers.
mixed via(object o, string f, mixed args...) {
    return call_other(o, f, args...);
}
