// config.c — get_config: string slots, integer slots (offset by the 14
// string slots), the fixed ones, and the index range.
#include <check.h>

void run() {
    mixed r;
    check("name", get_config(0), "Marl Test World");
    check("default fail message", get_config(12), "What?");
    check("default error message", get_config(11), "Something went wrong.");
    check("time to clean up", get_config(14 + 2), 600);
    check("maximum array size", get_config(14 + 11), 15000);
    check("a fixed slot", get_config(24), 50);
    check("the last slot", get_config(35), 256);
    check("past the last slot", catch (r = get_config(36)), "*Bad argument to get_config()\n");
    check("a negative index", catch (r = get_config(-1)), "*Bad argument to get_config()\n");
}
