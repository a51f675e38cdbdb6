// noshadow_target.c — the master refuses shadows of this object.
int query_x() {
    return 1;
}
