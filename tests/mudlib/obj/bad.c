// bad.c — does not compile.
int f() {
    return 1
}
