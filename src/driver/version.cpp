// version.cpp — the driver's version text, from the build.
#include "driver/version.h"

#include <cstdio>

void get_version(char *buf) { std::sprintf(buf, "Velmor %s", VELMOR_VERSION); }
