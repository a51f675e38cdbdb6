// nooverride_user.c — the master refuses efun:: in this file.
string f() {
    return efun::capitalize("x");
}
