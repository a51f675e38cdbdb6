/* A plain room with a short description and no actions. */
string short() { return "the test room"; }
