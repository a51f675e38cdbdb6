// map and filter with functionals: 300 rounds over an array of 1,000
// (600,000 calls through function values).
int main() {
  int *a, *b, *c;
  int i, r, chk;
  a = allocate(1000);
  for (i = 0; i < 1000; i++) a[i] = i;
  chk = 0;
  for (r = 0; r < 300; r++) {
    b = map(a, (: $1 * 3 + $2 :), r);
    c = filter(b, (: $1 & 1 :));
    chk = (chk * 31 + sizeof(c) + c[r % sizeof(c)]) & 0xffffff;
  }
  return chk;
}
