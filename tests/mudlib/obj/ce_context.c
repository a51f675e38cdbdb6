// ce_context.c — a parse error with the error-context pragma on.
#pragma show_error_context
int f() {
    return 1 +;
}
