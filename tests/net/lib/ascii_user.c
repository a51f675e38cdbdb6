// Lines of an ascii port arrive through process_input, one per call.
void logon() { write("ascii ready\n"); }
void process_input(string line) {
    write("<" + strlen(line) + ":" + (strlen(line) > 20 ? line[0..9] : line) + ">\n");
}
