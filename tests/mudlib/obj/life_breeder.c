// life_breeder.c — a blueprint with a heart beat that clones its own file
// in it, which turns the blueprint's heart beat off.
#define LOG "/obj/life_log"

int bred_at;
object kid;

void create() {
    if (!clonep())
        set_heart_beat(1);
}

void heart_beat() {
    LOG->note("breed");
    bred_at = time();
    kid = clone_object(explode(file_name(this_object()), "#")[0]);
}

int query_bred_at() { return bred_at; }
object query_kid() { return kid; }
