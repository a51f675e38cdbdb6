// life_inh_base.c — a program whose blueprint destructs itself as soon as
// it is made, so that it is never loaded when life_inh_top inherits it.
void create() {
    if (file_name(this_object()) == "/obj/life_inh_base")
        destruct(this_object());
}

int base_fn() {
    return 1;
}
