// A nested integer loop: 4,000,000 rounds of xor, and, add.
int main() {
  int i, j, n, sum;
  n = 2000;
  sum = 0;
  for (i = 0; i < n; i++)
    for (j = 0; j < n; j++)
      sum += (i ^ j) & 255;
  return sum;
}
