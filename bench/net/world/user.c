// user.c — one connection of the network benchmark.
//
// logon() says "ready"; from then on the command "ping" is answered with
// "pong" through an action (the action parser, one apply, one message),
// and the driver prints the prompt "> " after it.  A lost connection
// takes its user with it, so connections can come and go for ever.

void logon() {
    enable_commands();
    add_action("cmd_ping", "ping");
    write("ready\n");
}

int cmd_ping(string arg) {
    write("pong\n");
    return 1;
}

void net_dead() {
    destruct(this_object());
}
