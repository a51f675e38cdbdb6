// command_turns.cpp — the rotation that gives out commands one at a time.
#include "backend/command_turns.h"

#include "backend/input_lines.h"
#include "backend/telnet.h"

namespace {

void step_down(int *pos, int max_users) {
  if ((*pos)-- <= 0) *pos = max_users - 1;
}

}  // namespace

interactive_t *get_user_command(interactive_t *const *all_users, int max_users, int *next_cmd_giver, char *out,
                                int now, output_writer &writer, int *flags_before) {
  if (max_users <= 0) return nullptr;
  // The table may have grown or the position been left over from elsewhere.
  if (*next_cmd_giver < 0 || *next_cmd_giver >= max_users) *next_cmd_giver = max_users - 1;
  for (int looked = 0; looked < max_users; looked++) {
    interactive_t *ip = all_users[*next_cmd_giver];
    if (ip && !(ip->conn_flags & C_CLOSING)) {
      if (ip->out_count > 0) flush_message(ip, writer);
      if (ip->conn_flags & C_COMMAND_READY) {
        ring_telnet_peer peer(ip, writer);
        if (flags_before) *flags_before = ip->conn_flags;
        if (take_command(ip, out, now, peer)) {
          step_down(next_cmd_giver, max_users);
          return ip;
        }
      }
    }
    step_down(next_cmd_giver, max_users);
  }
  return nullptr;
}
