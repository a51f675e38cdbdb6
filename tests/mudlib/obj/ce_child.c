// ce_child.c — inherits ce_parent.c.
inherit "/obj/ce_parent";

int child_value() {
    return parent_value() + 1;
}
