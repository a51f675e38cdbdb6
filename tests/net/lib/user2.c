// What a connection becomes after exec: its own prompt, its own commands.
string name;

string query_name() { return name; }
void welcome(string n) {
    name = n;
    enable_commands();
    add_action("cmd_where", "where");
    write("now user2\n");
}
int cmd_where(string arg) { write("in user2\n"); return 1; }
void write_prompt() { write("user2> "); }
