// combo_fp.c — a program loaded only as a blueprint by t/combos.c, which
// keeps a functional of it after the blueprint is destructed.
function make(mixed *a) { return (: $(a) + ({ $1 }) :); }

