// ce_broken.h — included by ce_include.c and ce_nested.h.
int in_header() {
    return missing_in_header;
}
