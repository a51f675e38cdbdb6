// A small object of two variables, for the size of object records.
int count;
string label = "pair";
