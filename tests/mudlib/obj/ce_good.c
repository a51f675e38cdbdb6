// ce_good.c — compiles; loaded after the broken files of the
// compile_errors group to show that nothing of theirs was left behind.
#ifdef CE_SECRET
int secret() { return CE_SECRET; }
#else
int secret() { return -1; }
#endif

// The broken files declare these names otherwise.
string shared_name = "global";
class ce_shape {
    string label;
    int *sides;
}

int value() { return 7; }

string name_here() { return shared_name; }

mixed *shape() {
    class ce_shape s = new(class ce_shape, label : "tri", sides : ({ 3, 4, 5 }));
    return ({ s->label, s->sides });
}

string pick(int x) {
    switch (x) {
    case 1: return "one";
    case 2 .. 4: return "few";
    default: return "other";
    }
}

string word(string s) {
    switch (s) {
    case "a": return "letter";
    case "b": return "bee";
    default: return "other";
    }
}

mixed *funcs() {
    int base = 10;
    function f = (: $1 * 2 :);
    function g = function(int a, int b) { return a - b; };
    function h = (: $(base) + $1 :);
    return ({ evaluate(f, 4), evaluate(g, 9, 2), evaluate(h, 5), map(({ 1, 2 }), (: $1 + $2 :), 100) });
}

string file_here() { return __FILE__; }

// Its error names this line (52).
void fails() { error("ce_good fails\n"); }
#include "ce_good.h"
// Its error names this line (55).
void fails_after() { error("ce_good fails after\n"); }
