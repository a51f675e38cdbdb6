// var_child.c — reads and sets its variables by name for t/types.c.
inherit "/obj/var_base";

int shared_name = 5;
int own = 3;

mixed get(string name) { return fetch_variable(name); }
void set(string name, mixed v) { store_variable(name, v); }
int *query() { return ({ base_only, shared_name, own, query_base_shared() }); }
