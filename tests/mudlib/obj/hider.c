// hider.c — hides itself on request (the master lets only this file hide).
int count;

int count() { return ++count; }
void hide(int flag) { set_hide(flag); }
object self() { return this_object(); }
