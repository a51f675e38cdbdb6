// ce_error_directive.c — #error.

#error stop here
int f() { return 1; }
