// ce_override_loads.c — the master's valid_override loads an object.
int f() {
    return efun::sizeof(({ 1 }));
}
