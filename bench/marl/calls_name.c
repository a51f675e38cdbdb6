// Calls across objects by file name: 1,000,000 calls of "/lib/counter"->add(i),
// each finding the object by its name.
int main() {
  int i, r;
  "/lib/counter"->reset_total();
  for (i = 0; i < 1000000; i++) r = "/lib/counter"->add(i);
  return r;
}
