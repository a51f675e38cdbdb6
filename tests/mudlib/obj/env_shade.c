// env_shade.c — a shadow for the environment tests: actions it adds belong
// to the object it shadows, and it may not be moved while it shadows.
mixed start(object target) {
    return shadow(target, 1);
}

// Runs in the shadow itself (the shadowed object has no such function).
void shade_move(mixed dest) { move_object(dest); }
void shade_offer(string fun, string verb) { add_action(fun, verb); }
