// target.c — an object to shadow.
int query_x() {
    return 1;
}

string who() {
    return "target";
}
