// startup.h — the start-up sequence of the driver process.
#pragma once

// Runs the whole start-up and then the backend loop; returns only if the
// backend ever returns (it does not).
int velmor_main(int argc, char **argv);
