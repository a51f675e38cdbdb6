// ce_bad_child.c — inherits ce_base.c, then calls its function wrongly.
inherit "/obj/ce_base";
int f() {
    class ce_base_rec r = new(class ce_base_rec, n : 1);
    return base_value(1, 2, 3) + r->n;
}
