// Formatting: 50,000 sprintf calls with five directives.
int main() {
  int i, chk;
  string s;
  chk = 0;
  for (i = 0; i < 50000; i++) {
    s = sprintf("%d:%5d|%-8s|%x|%s", i, i % 1000, "n" + (i % 37), i * 3, "end");
    chk = (chk * 31 + strlen(s) + s[strlen(s) / 2]) & 0xffffff;
  }
  return chk;
}
