// var_base.c — variables inherited by var_child.c for t/types.c.
int shared_name = 1;
static int base_only = 2;

int query_base_shared() { return shared_name; }
