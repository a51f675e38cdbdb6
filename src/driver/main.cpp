// main.cpp — the driver's entry point.
#include "driver/startup.h"

int main(int argc, char **argv) { return velmor_main(argc, argv); }
