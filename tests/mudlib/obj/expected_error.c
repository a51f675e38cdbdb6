// expected_error.c — code whose errors no catch can stop, run from
// call_outs so that each error ends only its own evaluation.  The master
// keeps these errors (query_last_uncaught()) instead of failing the run.
// `reached` records how far the code got before the error.
int reached;
mixed caught;

void go(string fn, mixed arg) {
    reached = 0;
    caught = "not reached";
    call_out(fn, 0, arg);
}

int query_reached() { return reached; }
mixed query_caught() { return caught; }

// Starts from a full budget, so that the count is exact.
void endless(mixed arg) {
    reset_eval_cost();
    while (1)
        reached++;
}

// The cost of the increment in the loop above.
int spare;

int increment_cost() {
    int a, b;
    a = eval_cost();
    spare++;
    b = eval_cost();
    return a - b - 3;
}

void endless_in_catch(mixed arg) {
    caught = catch {
        while (1)
            reached++;
    };
}

void recurse(int n) {
    reached = n;
    recurse(n + 1);
}

void recurse_in_catch(mixed arg) {
    caught = catch (recurse(1));
}

int count(mixed *a...) {
    return sizeof(a);
}

// Spreads an array of n elements into a call.
void spread(int n) {
    reached = count(allocate(n)...);
}

void spread_in_catch(int n) {
    caught = catch (reached = count(allocate(n)...));
}

// Recursion through call_other and through a function value.
void recurse_call_other(int n) {
    reached = n;
    this_object()->recurse_call_other(n + 1);
}

void recurse_evaluate(int n) {
    reached = n;
    evaluate((: recurse_evaluate :), n + 1);
}

function again;

void recurse_functional(mixed arg) {
    again = function(int k) { reached = k; evaluate(again, k + 1); };
    evaluate(again, 1);
}
