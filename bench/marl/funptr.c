// Function pointers: 300,000 rounds of evaluate() on a pointer to a
// function of the object and on a functional.
int twice(int x) { return x * 2; }

int main() {
  function f, g;
  int i, chk;
  f = (: twice :);
  g = (: $1 + 3 :);
  chk = 0;
  for (i = 0; i < 300000; i++) chk = (chk + evaluate(f, i) + evaluate(g, i)) & 0xffffff;
  return chk;
}
