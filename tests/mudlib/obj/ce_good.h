// ce_good.h — included by ce_good.c; the error names line 3.
void fails_in_header() {
    error("ce_good.h fails\n"); }
