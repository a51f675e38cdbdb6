// counted.c — an object cloned tens of thousands of times, so that its
// program's reference count passes 16 bits.
int n = 42;

int query_n() {
    return n;
}
