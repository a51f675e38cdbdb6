// login.c — the object a new connection belongs to until the player has
// chosen a name.  Then it makes a player object, hands the connection over
// (exec) and goes away.

int is_login() { return 1; }

void logon() {
    write("\n"
          "      Welcome to Velmor\n"
          "      -----------------\n"
          "  A small town at the edge of the world.\n\n"
          "By what name shall we know you? ");
    input_to("get_name");
}

int good_name(string name) {
    int i;
    if (strlen(name) < 2 || strlen(name) > 12) return 0;
    for (i = 0; i < strlen(name); i++)
        if (name[i] < 'a' || name[i] > 'z') return 0;
    return 1;
}

// The connection went away before a name was chosen.
void net_dead() {
    destruct(this_object());
}

void get_name(string name) {
    object player;
    name = lower_case(name);
    if (name == "quit") {
        write("Come back soon.\n");
        destruct(this_object());
        return;
    }
    if (!good_name(name)) {
        write("A name is 2 to 12 letters, nothing else.  Try again: ");
        input_to("get_name");
        return;
    }
    if (find_player(name)) {
        write("Someone of that name is already here.  Another name: ");
        input_to("get_name");
        return;
    }
    player = clone_object("/obj/player");
    exec(player, this_object());
    player->enter_world(name);
    destruct(this_object());
}
