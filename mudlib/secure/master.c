// master.c — the master object of the demo world.  It grants every
// permission the driver asks for; more applies arrive as the world grows.

void create() {
}
