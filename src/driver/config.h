// config.h — the site settings read once from the configuration file.
//
// Two fixed tables read by slot number: config_str (14 texts; absent ones are
// "") and config_int (22 integers; absent ones are 0).  The file is never
// reread.  Frequently used limits are also copied into plain globals at
// start-up.
#pragma once

constexpr int NUM_CONFIG_STRS = 14;
constexpr int NUM_CONFIG_INTS = 22;

// String slots.
enum {
  CFG_MUD_NAME = 0,
  CFG_ADDR_SERVER_IP = 1,
  CFG_MUDLIB_DIR = 2,
  CFG_BIN_DIR = 3,
  CFG_LOG_DIR = 4,
  CFG_INCLUDE_DIRS = 5,
  CFG_SAVE_BINARIES = 6,
  CFG_MASTER_FILE = 7,
  CFG_SIMUL_EFUN_FILE = 8,
  CFG_SWAP_FILE = 9,
  CFG_DEBUG_LOG_FILE = 10,
  CFG_DEFAULT_ERROR_MESSAGE = 11,
  CFG_DEFAULT_FAIL_MESSAGE = 12,
  CFG_GLOBAL_INCLUDE_FILE = 13,
};

// Integer slots.
enum {
  CFG_PORT_NUMBER = 0,
  CFG_ADDR_SERVER_PORT = 1,
  CFG_TIME_CLEAN_UP = 2,
  CFG_TIME_RESET = 3,
  CFG_TIME_SWAP = 4,
  CFG_COMPILER_STACK_SIZE = 5,
  CFG_EVALUATOR_STACK_SIZE = 6,
  CFG_INHERIT_CHAIN_SIZE = 7,
  CFG_MAX_EVAL_COST = 8,
  CFG_MAX_LOCAL_VARIABLES = 9,
  CFG_MAX_CALL_DEPTH = 10,
  CFG_MAX_ARRAY_SIZE = 11,
  CFG_MAX_BUFFER_SIZE = 12,
  CFG_MAX_MAPPING_SIZE = 13,
  CFG_MAX_STRING_LENGTH = 14,
  CFG_MAX_BITFIELD_BITS = 15,
  CFG_MAX_BYTE_TRANSFER = 16,
  CFG_MAX_READ_FILE_SIZE = 17,
  CFG_RESERVED_SIZE = 18,
  CFG_HASH_TABLE_SIZE = 19,
  CFG_OBJECT_TABLE_SIZE = 20,
  CFG_LIVING_HASH_SIZE = 21,
};

extern char *config_str[NUM_CONFIG_STRS];
extern int config_int[NUM_CONFIG_INTS];

// Copies made by start-up (max_string_length lives with the strings).
extern int time_to_clean_up;
extern int time_to_swap;
extern int max_array_size;
extern int max_buffer_size;
extern int max_cost;           // "maximum evaluation cost" (defined with eval_cost)
extern char *master_file_name;  // configured master file, without leading '/' and ".c"
extern char *mud_lib;           // the mudlib directory the driver runs in

struct svalue;

// Fills `result` with setting `index` as get_config() shows it: 0..13 are
// the string slots as constant strings (not copied, no reference), 14..35
// the integer slots 0..21.  Returns 0, leaving `result` alone, for any
// other index.  Never raises.
int get_config_item(svalue *result, int index);
