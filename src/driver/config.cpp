// config.cpp — storage of the configuration tables and reading them by index.
#include "driver/config.h"

#include "values/svalue.h"

char *config_str[NUM_CONFIG_STRS];
int config_int[NUM_CONFIG_INTS];

int time_to_clean_up = 0;
int time_to_swap = 0;
int max_array_size = 0;
int max_buffer_size = 0;
char *master_file_name = nullptr;
char *mud_lib = nullptr;

int get_config_item(svalue *result, int index) {
  if (index < 0 || index >= NUM_CONFIG_STRS + NUM_CONFIG_INTS) return 0;
  if (index < NUM_CONFIG_STRS) {
    svalue v{};
    v.type = T_STRING;
    v.subtype = STRING_CONSTANT;
    // Slots are only empty before the file has been read.
    v.u.const_string = config_str[index] ? config_str[index] : "";
    *result = v;
  } else {
    *result = make_number(config_int[index - NUM_CONFIG_STRS]);
  }
  return 1;
}
