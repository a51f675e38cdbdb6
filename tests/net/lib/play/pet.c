// A living thing carried by a player: it hears what reaches its carrier's
// inventory.
void create() { enable_commands(); }
void follow(object owner) { move_object(owner); }
void catch_tell(string text) { "/play/log"->add("pet heard " + replace_string(text, "\n", "")); }
void receive_message(string cls, string text) { "/play/log"->add("pet got " + replace_string(text, "\n", "")); }
