// ce_macro.h — defines macros for ce_macro_inc.c, then has an error.
#define CE_SECRET 9
#define CE_TWICE(x) ((x) * 2)
int in_macro_header() { return CE_TWICE(missing_here); }
