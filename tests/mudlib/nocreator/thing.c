// thing.c — the master's creator_file gives no user id for /nocreator/.
void create() {
}
