/* Consists of a single assignment of cp to oppcp, outside any function. */
oppcp=cp
