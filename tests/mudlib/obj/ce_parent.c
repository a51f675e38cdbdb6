// ce_parent.c — does not compile until the group puts the fixed variant
// in its place.
int parent_value() {
    return 1 +;
}
