// Calls across objects: 1,000,000 calls of another object's function.
int main(mapping peers) {
  object c;
  int i, r;
  c = peers["/lib/counter"];
  c->reset_total();
  for (i = 0; i < 1000000; i++) r = c->add(i);
  return r;
}
