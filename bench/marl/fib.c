// Recursive calls within one object: fib(30).
int fib(int n) {
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}

int main() { return fib(30); }
