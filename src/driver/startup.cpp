// startup.cpp — velmor_main: the start-up sequence and the three passes over
// the command line.
//
// Pass one only finds the configuration file, since nothing can be sized
// before it is read.  Pass two takes the flags that must act before the
// mudlib is entered (-D, -N, -m).  Pass three takes the rest once the master
// is loaded, because -f calls into it; an unknown flag is therefore only
// reported then.  Flags are told apart by their first two characters and
// take their value from the rest of the same argument.
#include "driver/startup.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "backend/backend.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "driver/config.h"
#include "driver/core_objects.h"
#include "driver/debug.h"
#include "driver/evalcost.h"
#include "driver/port.h"
#include "driver/predefs.h"
#include "driver/rc.h"
#include "driver/shutdown.h"
#include "driver/signals.h"
#include "driver/version.h"
#include "driver/xalloc.h"
#include "efuns/efun_table.h"
#include "interpreter/frame.h"
#include "interpreter/call.h"
#include "interpreter/error.h"
#include "interpreter/error_context.h"
#include "objects/otable.h"
#include "values/stack.h"
#include "values/stralloc.h"
#include "values/svalue.h"

int boot_time = 0;
int current_time = 0;
int comp_flag = 0;
int e_flag = 0;
int t_flag = 0;
double consts[5];
char *default_fail_message = nullptr;

namespace {

constexpr const char *SYSTEM_NAME = "Linux";

int no_address_server = 0;  // -N

[[noreturn]] void die() { std::exit(-1); }

// The first argument that is not a flag names the configuration file.
void read_configuration(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') {
      set_defaults(argv[i]);
      return;
    }
  }
  char version[80];
  get_version(version);
  std::fprintf(stderr, "%s for %s.\n", version, SYSTEM_NAME);
  std::fprintf(stderr, "You must specify the configuration filename as an argument.\n");
  die();
}

void enter_mudlib(const char *dir) {
  if (chdir(dir) == -1) {
    std::fprintf(stderr, "Bad mudlib directory: %s\n", dir);
    die();
  }
}

// -D, -N and -m.  Returns whether -m changed the directory already.
bool early_flags(int argc, char **argv) {
  bool entered = false;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') continue;
    switch (argv[i][1]) {
      case 'D':
        if (!argv[i][2]) {
          std::fprintf(stderr, "Illegal flag syntax: %s\n", argv[i]);
          die();
        }
        add_marl_predef(argv[i] + 2);
        break;
      case 'N':
        no_address_server++;
        break;
      case 'm':
        mud_lib = argv[i] + 2;
        enter_mudlib(mud_lib);
        entered = true;
        break;
      default:
        break;
    }
  }
  return entered;
}

// The number at the start of `text` (0 if none), held to the int range.
int decimal_value(const char *text) {
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Every other flag, once the master is loaded.
void late_flags(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-') continue;
    switch (argv[i][1]) {
      case 'D':
      case 'N':
      case 'm':
      case 'y':
        break;
      case 'd':
        debug_message("Driver must be compiled with DEBUG on to use -d.\n");
        [[fallthrough]];
      case 'c':
        comp_flag++;
        break;
      case 'e':
        e_flag++;
        break;
      case 'f':
        {
          error_context ctx;
          try {
            copy_and_push_string(argv[i] + 2);
            apply_master_ob("flag", 1);
          } catch (const marl_error &) {
            ctx.restore();
            debug_message("Error while calling master::flag(\"%s\"), aborting ...\n", argv[i] + 2);
            die();
          }
        }
        if (Velmor_is_being_shut_down) {
          debug_message("Shutdown by master object.\n");
          std::exit(0);
        }
        break;
      case 'p':
        external_port[0].port = decimal_value(argv[i] + 2);
        break;
      case 't':
        t_flag++;
        break;
      default:
        debug_message("Unknown flag: %s\n", argv[i]);
        die();
    }
  }
}

// Drops leading slashes (by moving the pointer) and a trailing ".c" (in the
// configured text itself).
char *normalise_master_name(char *name) {
  while (*name == '/') name++;
  size_t len = std::strlen(name);
  if (len >= 2 && std::strcmp(name + len - 2, ".c") == 0) name[len - 2] = '\0';
  return name;
}

void set_default_fail_message() {
  const char *configured = config_str[CFG_DEFAULT_FAIL_MESSAGE];
  if (configured[0]) {
    size_t len = std::strlen(configured);
    char *text = static_cast<char *>(xalloc(len + 2));
    std::memcpy(text, configured, len);
    text[len] = '\n';
    text[len + 1] = '\0';
    default_fail_message = make_shared_string(text);
    xfree(text);
  } else {
    default_fail_message = make_shared_string("What?\n");
  }
}

}  // namespace

int velmor_main(int argc, char **argv) {
  tzset();
  boot_time = get_current_time();
  init_fixed_values();

  srand48(boot_time);
  current_time = get_current_time();
  init_usec_clock();

  read_configuration(argc, argv);

  std::printf("Initializing internal tables....\n");
  std::fflush(stdout);
  init_strings(config_int[CFG_HASH_TABLE_SIZE]);
  init_otable(config_int[CFG_OBJECT_TABLE_SIZE]);
  init_identifiers();
  // The compiler's local-variable tables are initialised here.

  time_to_clean_up = config_int[CFG_TIME_CLEAN_UP];
  time_to_swap = config_int[CFG_TIME_SWAP];
  max_cost = config_int[CFG_MAX_EVAL_COST];
  reserved_size = config_int[CFG_RESERVED_SIZE];
  max_array_size = config_int[CFG_MAX_ARRAY_SIZE];
  max_buffer_size = config_int[CFG_MAX_BUFFER_SIZE];
  max_string_length = config_int[CFG_MAX_STRING_LENGTH];
  master_file_name = normalise_master_name(config_str[CFG_MASTER_FILE]);

  mud_lib = config_str[CFG_MUDLIB_DIR];
  set_inc_list(config_str[CFG_INCLUDE_DIRS]);

  init_reserve();

  for (int i = 0; i < 5; i++) consts[i] = std::exp(-i / 900.0);

  init_efun_table();  // the run-time instruction table and the efun routines
  reset_machine(true);

  if (!early_flags(argc, argv)) enter_mudlib(mud_lib);

  char version[80];
  get_version(version);
  debug_message(
      "----------------------------------------------------------------------------\n"
      "%s (%s) starting up on %s - %s\n\n",
      config_str[CFG_MUD_NAME], version, SYSTEM_NAME, time_string(current_time));

  // The compiled-program cache (init_binaries(argc, argv)) and the table of
  // programs translated to C (init_marl_to_c) are initialised here.
  add_predefines();

  // Unless no_address_server, the address server connection is started here
  // when CFG_ADDR_SERVER_IP is set, on port CFG_ADDR_SERVER_PORT.

  eval_cost = max_cost;
  {
    error_context ctx;
    try {
      load_core_objects();
    } catch (const marl_error &) {
      ctx.restore();
      debug_message("The simul_efun (%s) and master (%s) objects must be loadable.\n",
                    config_str[CFG_SIMUL_EFUN_FILE], config_str[CFG_MASTER_FILE]);
      die();
    }
  }

  late_flags(argc, argv);
  if (Velmor_is_being_shut_down) std::exit(1);

  set_default_fail_message();

  // The domain and author statistics are restored here.
  preload_objects(e_flag);

  install_signal_handlers();
  backend();
}
