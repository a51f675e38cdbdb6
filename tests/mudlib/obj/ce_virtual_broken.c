// ce_virtual_broken.c — what the master's compile_object loads for
// /virtual/ce_broken; does not compile.
int f() {
    return d1;
}
