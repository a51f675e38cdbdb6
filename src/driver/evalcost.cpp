// evalcost.cpp — storage of the evaluation budget.
#include "driver/evalcost.h"

#include "driver/config.h"

int eval_cost = 0;
int max_cost = 0;
