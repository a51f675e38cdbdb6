// nomask_target.c — its query_x may not be shadowed.
nomask int query_x() {
    return 1;
}
