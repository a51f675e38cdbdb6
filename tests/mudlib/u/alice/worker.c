// worker.c — an object of the user id "alice" that loads and clones on
// request.
object do_load(string file) {
    return load_object(file);
}

object do_clone(string file) {
    return clone_object(file);
}

int do_seteuid(mixed euid) {
    return seteuid(euid);
}

int do_export(object ob) {
    return export_uid(ob);
}

mixed try_load(string file) {
    return catch (load_object(file));
}

mixed try_clone(string file) {
    return catch (clone_object(file));
}

mixed try_export(object ob) {
    return catch (export_uid(ob));
}
