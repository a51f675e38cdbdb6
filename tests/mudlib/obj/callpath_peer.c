// callpath_peer.c — the far end of t/callpath.c: what a function reached
// by call_other or through a function value sees of its callers.
int depth;

int add(int x) { return x + 1; }
mixed callers() { return ({ previous_object(), origin(), previous_object(-1) }); }
mixed stacks() { return ({ call_stack(0), call_stack(1), call_stack(2), call_stack(3) }); }
int fail(int x) { error("peer failed " + x + "\n"); }
int return_in_catch() {
    catch { return 7; };
    return 8;
}
int *array() { return ({ 1, 2, 3 }); }
int gone() {
    destruct(this_object());
    return 5;
}
mixed call_value(function f, mixed x) { return evaluate(f, x); }
mixed rest(mixed a, mixed *b...) { return ({ a, b }); }
int cost_of_nothing() { return 0; }

// Errors at a known line each (t/callpath.c pins them).
int loop_condition_error(mixed s) {
    int i;
    for (i = 0;
         i < s;
         i++)
        s = "x";
    return i;
}
int efun_error_after_loop() {
    int i;
    mixed n;
    for (i = 0; i < 3; i++)
        n += i;
    return n +
        sizeof(explode(n, " "));
}
int operator_error(int a, mixed b) {
    a = a + 1;
    return a
        - b;
}
