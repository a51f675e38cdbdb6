// config.cpp — storage of the configuration tables.
#include "driver/config.h"

char *config_str[NUM_CONFIG_STRS];
int config_int[NUM_CONFIG_INTS];

int time_to_clean_up = 0;
int time_to_swap = 0;
int max_array_size = 0;
int max_buffer_size = 0;
