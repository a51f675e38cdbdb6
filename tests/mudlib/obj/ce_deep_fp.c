// ce_deep_fp.c — function pointers nested eleven deep.
int f() {
    return evaluate((: evaluate((: evaluate((: evaluate((: evaluate((: evaluate((: evaluate((: evaluate((: evaluate((: evaluate((: evaluate((: 5 :)) :)) :)) :)) :)) :)) :)) :)) :)) :)) :));
}
