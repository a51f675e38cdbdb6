// ce_class_broken.c — a class with other members than ce_good.c's, and
// a second one left open.
class ce_shape {
    int label;
    string name;
}
int f() {
    class ce_shape s = new(class ce_shape, label : 1);
    return s->label +;
}
class ce_open {
    int a;
