// rc.h — the reader of the configuration file.
//
// Owns: the external port table and the reading procedure that fills the
// configuration tables of config.h.  The file is read once, at start-up,
// before anything else is initialised; every failure here prints its message
// to standard error and exits with status -1 (none raises error()).
#pragma once

#include <cstdio>

constexpr int NUM_EXTERNAL_PORTS = 5;

// Kinds of listening port.
enum { PORT_NONE = 0, PORT_TELNET = 1, PORT_BINARY = 2, PORT_ASCII = 3 };

struct port_def_t {
  int kind;  // PORT_NONE .. PORT_ASCII
  int port;  // TCP port number; 0 when no setting fills the slot
  int fd;    // listening descriptor, -1 until the port is opened
};

extern port_def_t external_port[NUM_EXTERNAL_PORTS];

// How scan_config_line treats a missing setting.
enum { CONFIG_WARN = -1, CONFIG_OPTIONAL = 0, CONFIG_REQUIRED = 1 };

// Frees any strings of an earlier reading and clears both tables.
void config_init();

// Reads the configuration file `filename` (relative to the start directory,
// else to the build's configuration directory) into the tables, the external
// port table and the fixed slots.  Exits with status -1 on any error.
void set_defaults(const char *filename);

// Loads the lines of `file` into the reading buffer (comments and empty
// lines dropped, each stored line followed by an empty one).  Exits with
// status -1 on a line of more than 120 characters, newline included.
void read_config_file(FILE *file);

// Size of the buffer a string setting is scanned into.
constexpr int CONFIG_VALUE_MAX = 480;

// Looks up one setting in the reading buffer.  `format` is the key, " : "
// and either "%[^\n]" (dest is a char buffer of CONFIG_VALUE_MAX bytes) or
// "%d\n" (dest is an int).  The first line in file order whose value
// converts wins.  Returns 1 when found, 0 when not (after a warning for
// CONFIG_WARN); exits with status -1 for a missing CONFIG_REQUIRED setting.
int scan_config_line(const char *format, void *dest, int kind);
