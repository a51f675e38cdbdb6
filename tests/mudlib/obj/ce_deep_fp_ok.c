// ce_deep_fp_ok.c — function pointers nested ten deep compile.
int f() {
    return evaluate((: evaluate((: evaluate((: evaluate((: evaluate((: evaluate((: evaluate((: evaluate((: evaluate((: evaluate((: 5 :)) :)) :)) :)) :)) :)) :)) :)) :)) :));
}
