// ce_nested.h — includes ce_broken.h at line 3.
int before_nested;
#include "ce_broken.h"
int x_nested = missing_nested;
