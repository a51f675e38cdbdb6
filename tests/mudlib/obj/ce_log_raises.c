// ce_log_raises.c — two errors; the master's log_error raises after each.
int f() {
    return b1;
}
int g() {
    return b2;
}
