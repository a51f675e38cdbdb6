// ce_syntax.c — a parse error.
int f() {
    return 1 +;
}
