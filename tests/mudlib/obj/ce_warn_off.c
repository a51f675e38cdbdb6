// ce_warn_off.c — ce_warn.c without the pragma.
/* a comment /* with another start */
int f() {
    return e2;
}
