// thing.c — the master's valid_object refuses everything in /denied/.
void create() {
}
