// The object that calls.c calls into.
int total;

int reset_total() {
  total = 0;
  return 0;
}

int add(int n) {
  total = (total + n) & 0xffffff;
  return total;
}
