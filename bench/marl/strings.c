// String building with +=: 4,000 strings of 300 appends each.
int main() {
  int r, j, total;
  string s;
  total = 0;
  for (r = 0; r < 4000; r++) {
    s = "";
    for (j = 0; j < 300; j++) s += "abc";
    s += r;
    total = (total * 31 + strlen(s) + s[r % 900]) & 0xffffff;
  }
  return total;
}
