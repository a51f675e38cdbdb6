// ce_switch_broken.c — an error in the middle of a switch, a second
// switch left open at the end of the file.
int f(int x) {
    switch (x) {
    case 1: return 1;
    case 2: return 2 +;
    case 3: return 3;
    }
}
int g(string s) {
    switch (s) {
    case "a": return 1;
    case "b":
