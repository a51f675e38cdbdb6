// ce_string.c — a string left open.
int f() {
    return "open;
}
