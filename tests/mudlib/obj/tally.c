// tally.c — counts the calls it gets, from 1 in every new copy.
int count;

int count() { return ++count; }
object self() { return this_object(); }
