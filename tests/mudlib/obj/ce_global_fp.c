// ce_global_fp.c — an error inside a function pointer that initialises
// a global, and inside a catch.
function gf = (: $1 + :);
mixed gc = catch (f1 +);
