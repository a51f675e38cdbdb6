// shadower.c — shadows another object's query_x.
int query_x() {
    return 2;
}

mixed start(object target) {
    return shadow(target, 1);
}

int remove() {
    return remove_shadow(this_object());
}
