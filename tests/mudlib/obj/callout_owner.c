// callout_owner.c — schedules call-outs for the call-out group, which then
// destructs it: none of them may run.
void start_call_out(string fn, int delay) { call_out(fn, delay); }
void never_in_victim() { debug_message("FAIL callout a destructed owner's call-out ran"); }
