// life_twin.c — a blueprint that clones itself while it is being created.
object twin;

void create() {
    if (!clonep())
        twin = clone_object("/obj/life_twin");
}

object query_twin() { return twin; }
