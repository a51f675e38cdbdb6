// ce_scope_broken.c — stops with locals, a prototype and a global of
// names ce_good.c uses otherwise.
int shared_name;
int value(string s);
int f() {
    int local_one = 1;
    {
        string shared_name = "local";
        local_one = 
