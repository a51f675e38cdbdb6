// combo_classfirst.c — declares a class of its own before inheriting a
// program whose class has a member of another class type.
class first {
    int q;
}

inherit "/obj/combo_left";

int deep() {
    class wrap w = new(class wrap, inner: new(class pair, a: 7, b: "c"), n: 2);
    class first f = new(class first, q: 3);
    return w->inner->a * w->n + f->q;
}
