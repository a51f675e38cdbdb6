// ce_base.c — compiles; inherited by ce_bad_child.c.
class ce_base_rec {
    int n;
}
int base_value(int x) { return x + 100; }
