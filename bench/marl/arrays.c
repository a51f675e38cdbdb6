// Arrays: 100,000 appends with +=, five passes of indexing, one sort.
int main() {
  int *a, *b;
  int i, r, x, n, chk;
  n = 100000;
  a = ({ });
  x = 12345;
  for (i = 0; i < n; i++) {
    x = (x * 1103515245 + 12345) & 0x7fffffff;
    a += ({ x & 0xffff });
  }
  chk = 0;
  for (r = 0; r < 5; r++)
    for (i = 0; i < n; i++) chk = (chk * 31 + a[i]) & 0xffffff;
  b = sort_array(a, 1);
  for (i = 0; i < n; i++) chk = (chk * 31 + b[i]) & 0xffffff;
  return chk;
}
