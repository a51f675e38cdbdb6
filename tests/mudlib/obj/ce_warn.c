// ce_warn.c — a warning with the warnings pragma on, then an error.
#pragma warnings
/* a comment /* with another start */
int f() {
    return e1;
}
