// ce_switch_dup.c — a finished string switch, then a switch with a
// range that overlaps a later label.
int f(string s) {
    switch (s) {
    case "a": return 1;
    case "b": return 2;
    }
    return 0;
}
int g(int x) {
    switch (x) {
    case 1 .. 3: return 1;
    case 2: return 2;
    }
    return 0;
}
