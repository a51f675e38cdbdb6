// ce_macro_broken.c — defines a macro, then does not compile.
#define CE_SECRET 42
int f() {
    return CE_SECRET +;
}
