// combo_text.c — constants of a program that t/combos.c keeps after the
// only object of the program has been destructed and freed.
string text() { return "text of combo_text"; }
mixed *parts() { return ({ "part", ([ "key" : "value", 7 : ({ "seven" }) ]), 1.5 }); }
function name_fp() { return (: file_name :); }
string *names() { return explode("a,b,c", ","); }
