// late_caller.c — calls a simul_efun after destructing itself.
mixed call_after_destruct() {
    destruct(this_object());
    return sefun_version();
}
