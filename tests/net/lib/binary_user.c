// A binary port hands over the bytes read as a buffer.
void logon() { write("binary ready\n"); }
void process_input(buffer b) {
    write("got " + sizeof(b) + " bytes, first " + b[0] + "\n");
}
