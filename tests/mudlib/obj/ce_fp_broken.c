// ce_fp_broken.c — errors inside a function pointer and inside an
// anonymous function, both left open.
int f() {
    function g = (: $1 + $2 + :);
    function h = function(int a) { return a + ; };
    return 0;
}
int g() {
    function k = (: $3 * (: $1
