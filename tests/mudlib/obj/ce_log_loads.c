// ce_log_loads.c — an error; the master's log_error loads an object.
int f() {
    return c1;
}
