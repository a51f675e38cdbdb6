// Mappings: 50,000 int keys and 50,000 string keys inserted, looked up
// (hits and misses) and half of them deleted.
int main() {
  mapping m, s;
  int i, n, chk;
  n = 50000;
  chk = 0;
  m = ([ ]);
  for (i = 0; i < n; i++) m[i * 7] = i;
  for (i = 0; i < n * 7; i += 3) chk = (chk + m[i]) & 0xffffff;
  for (i = 0; i < n; i += 2) map_delete(m, i * 7);
  for (i = 0; i < n * 7; i += 5) chk = (chk + m[i]) & 0xffffff;
  s = ([ ]);
  for (i = 0; i < n; i++) s["k" + i] = i;
  for (i = 0; i < n; i++) chk = (chk + s["k" + (i * 3 % n)]) & 0xffffff;
  for (i = 0; i < n; i += 2) map_delete(s, "k" + i);
  return chk + sizeof(m) + sizeof(s);
}
