// ce_if.c — an #if without #endif.
#if 1
int f() { return 1; }
