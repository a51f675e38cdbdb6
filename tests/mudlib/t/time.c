// time.c — time, ctime and localtime: the ten fields of localtime agree
// with the text of ctime, and in a world run on UTC both are exact.
#include <check.h>

string *days = ({ "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" });
string *months = ({ "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" });

// The ctime text built from localtime's fields.
string ctime_of(mixed *lt) {
    return sprintf("%s %s %2d %02d:%02d:%02d %d", days[lt[6]], months[lt[4]],
                   lt[3], lt[2], lt[1], lt[0], lt[5]);
}

void run() {
    int now = time();
    int *moments = ({ 0, -1, 59, 951782400, 951868799, 1000000000, 2147483647, now });
    // ({ moment, ctime in UTC, localtime in UTC (without the zone name) })
    mixed *utc = ({
        ({ 0, "Thu Jan  1 00:00:00 1970", ({ 0, 0, 0, 1, 0, 1970, 4, 0, 0 }) }),
        ({ -1, "Wed Dec 31 23:59:59 1969", ({ 59, 59, 23, 31, 11, 1969, 3, 364, 0 }) }),
        ({ 951782400, "Tue Feb 29 00:00:00 2000", ({ 0, 0, 0, 29, 1, 2000, 2, 59, 0 }) }),
        ({ 951868799, "Tue Feb 29 23:59:59 2000", ({ 59, 59, 23, 29, 1, 2000, 2, 59, 0 }) }),
        ({ 1000000000, "Sun Sep  9 01:46:40 2001", ({ 40, 46, 1, 9, 8, 2001, 0, 251, 0 }) }),
        ({ 2147483647, "Tue Jan 19 03:14:07 2038", ({ 7, 14, 3, 19, 0, 2038, 2, 18, 0 }) }),
    });
    mixed *lt;

    check("time() is an int", intp(now), 1);
    check("time() is after this code was written", now > 1700000000, 1);

    foreach (int t in moments) {
        lt = localtime(t);
        check("localtime has ten fields " + t, sizeof(lt), 10);
        check("localtime agrees with ctime " + t, ctime_of(lt), ctime(t));
        check("localtime fields in range " + t,
              ({ lt[0] >= 0 && lt[0] <= 60, lt[1] >= 0 && lt[1] < 60, lt[2] >= 0 && lt[2] < 24,
                 lt[3] >= 1 && lt[3] <= 31, lt[6] >= 0 && lt[6] < 7, lt[7] >= 0 && lt[7] < 366,
                 intp(lt[8]), stringp(lt[9]) }),
              ({ 1, 1, 1, 1, 1, 1, 1, 1 }));
        check("ctime has no newline " + t, strsrch(ctime(t), "\n"), -1);
        check("ctime has 24 characters " + t, strlen(ctime(t)), 24);
    }

    // The world normally runs on UTC; elsewhere only the agreement above
    // holds.
    if (localtime(0)[8] == 0 && member_array(localtime(0)[9], ({ "UTC", "GMT" })) >= 0) {
        foreach (mixed *c in utc) {
            check("ctime in UTC " + c[0], ctime(c[0]), c[1]);
            check("localtime in UTC " + c[0], localtime(c[0])[0..8], c[2]);
        }
    } else {
        debug_message("note time: the world does not run on UTC; exact dates not checked");
    }
}
