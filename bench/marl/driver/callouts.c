// Delayed calls: 100,000 call-outs made (with one argument each), then all
// of them fired.
int fired, sum;

void tick(int i) {
  fired++;
  sum = (sum + i) & 0xffffff;
}

int main() {
  int i;
  fired = sum = 0;
  for (i = 0; i < 100000; i++) call_out("tick", 1 + i % 30, i);
  return 0;
}

int after_call_outs() { return fired * 1000 + sum % 1000; }
