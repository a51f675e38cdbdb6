// version.h — the driver's version text.
#pragma once

// Writes "Velmor <version>" into `buf` (at least 64 bytes).
void get_version(char *buf);
