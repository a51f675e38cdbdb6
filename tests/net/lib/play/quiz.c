// Asks its carrier a question; the answer comes back here.
int id(string s) { return s == "quiz"; }
void start(object player) {
    move_object(player);
    write("Quiz: ");
    input_to("answer");
}
void answer(string line) { write("quiz got [" + line + "]\n"); destruct(this_object()); }
