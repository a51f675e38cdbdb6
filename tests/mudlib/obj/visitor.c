// visitor.c — the object of a connection (the master's connect): it greets
// the client and lets the groups that wait for a visit look at the world.
void logon() {
    write("Welcome to the test world.\n");
    "/secure/runner"->visited();
}
