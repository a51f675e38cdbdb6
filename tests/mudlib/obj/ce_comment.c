// ce_comment.c — ends inside a comment.
int f() { return 1; }
/* never closed

