// evalcost.h — the evaluation budget.
//
// eval_cost is what the running evaluation has left; the interpreter charges
// it and fails the evaluation when it is spent.  max_cost is the configured
// budget that every independent evaluation starts with.  The SIGUSR2 handler
// stores 1 into eval_cost (one aligned int store, safe from a handler on
// this platform) so that a runaway evaluation fails at its next charge.
#pragma once

extern int eval_cost;
extern int max_cost;
