// command_turns.cpp — the rotation that gives out commands one at a time.
#include "backend/command_turns.h"

#include "backend/input_lines.h"
#include "backend/slot_marks.h"
#include "backend/telnet.h"

namespace {

void step_down(int *pos, int max_users) {
  if ((*pos)-- <= 0) *pos = max_users - 1;
}

// Moves *pos down `steps` slots, wrapping as step_down does.
void step_down_by(int *pos, int steps, int max_users) {
  *pos = ((*pos - steps) % max_users + max_users) % max_users;
}

// The look at one slot.  True when a command was taken into `out`.
bool look_at(interactive_t *ip, char *out, int now, output_writer &writer, int *flags_before) {
  if (!ip || (ip->conn_flags & C_CLOSING)) return false;
  if (ip->out_count > 0) flush_message(ip, writer);
  if (!(ip->conn_flags & C_COMMAND_READY)) return false;
  ring_telnet_peer peer(ip, writer);
  if (flags_before) *flags_before = ip->conn_flags;
  return take_command(ip, out, now, peer);
}

}  // namespace

interactive_t *get_user_command(interactive_t *const *all_users, int max_users, int *next_cmd_giver, char *out,
                                int now, output_writer &writer, int *flags_before, slot_marks *marks) {
  if (max_users <= 0) return nullptr;
  // The table may have grown or the position been left over from elsewhere.
  if (*next_cmd_giver < 0 || *next_cmd_giver >= max_users) *next_cmd_giver = max_users - 1;
  if (!marks || marks->size() != max_users) {
    for (int looked = 0; looked < max_users; looked++) {
      interactive_t *ip = all_users[*next_cmd_giver];
      bool taken = look_at(ip, out, now, writer, flags_before);
      step_down(next_cmd_giver, max_users);
      if (taken) return ip;
    }
    return nullptr;
  }
  // The same walk, going straight to the next busy slot: the slots passed
  // over have nothing to do, and the position moves as if they had been
  // looked at.
  for (int looked = 0; looked < max_users;) {
    int steps = marks->steps_to_busy_down(*next_cmd_giver, max_users - looked);
    if (steps < 0) {
      step_down_by(next_cmd_giver, max_users - looked, max_users);
      return nullptr;
    }
    step_down_by(next_cmd_giver, steps, max_users);
    looked += steps;
    int slot = *next_cmd_giver;
    interactive_t *ip = all_users[slot];
    bool taken = look_at(ip, out, now, writer, flags_before);
    marks->set_dirty(slot);
    if (!ip || (ip->conn_flags & C_CLOSING) || (ip->out_count == 0 && !(ip->conn_flags & C_COMMAND_READY)))
      marks->clear_busy(slot);
    step_down(next_cmd_giver, max_users);
    looked++;
    if (taken) return ip;
  }
  return nullptr;
}
