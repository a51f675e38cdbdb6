// What a connection becomes after exec: its own prompt, its own commands,
// and its own mark for what it snoops.
string name;

string query_name() { return name; }
void setup(string n) {
    name = n + "sh";
    set_living_name(name);
    enable_commands();
    add_action("cmd_sh", "sh");
    add_action("cmd_snoop", "snoop");
    tell_object(this_object(), "shell " + name + "\n");
}
int cmd_sh(string arg) { write("sh [" + arg + "]\n"); return 1; }
int cmd_snoop(string arg) {
    mixed r = arg ? snoop(this_object(), find_living(arg)) : snoop(this_object());
    write("snoop " + (r ? r->query_name() : "0") + " " +
          (query_snooping(this_object()) ? query_snooping(this_object())->query_name() : "-") + "\n");
    return 1;
}
void receive_snoop(string text) { receive("#" + text); }
void write_prompt() { write("$ "); }
