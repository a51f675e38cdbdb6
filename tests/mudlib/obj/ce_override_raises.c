// ce_override_raises.c — the master's valid_override raises.
int f() {
    return efun::sizeof(({ 1 }));
}
