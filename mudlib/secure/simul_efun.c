// simul_efun.c — the simulated efuns of the demo world.
//
// A function defined here can be called from every object of the world as
// if it were built into the driver.  The demo world needs none yet; a world
// that does puts them here, e.g.
//
//     string article(string noun) { return (noun[0..0] == "a" ? "an " : "a ") + noun; }

void create() {
}
