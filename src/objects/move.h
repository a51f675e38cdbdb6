// move.h — moving objects through the containment tree, and making objects
// living (able to give commands) or not.
#pragma once

struct object_t;

// Moves `item` into `dest`: out of its old environment (the actions
// between it and everything there go, both ways; its light leaves), to
// the head of `dest`'s inventory, then the init calls by which the objects
// that now meet add their actions:
//   - a living item runs the destination's init as this_player();
//   - for each other object of the destination, in inventory order: a
//     living one makes the item run init, and a living item makes that
//     object run init;
//   - a living destination makes the item run init.
// Each call runs with the living party as command_giver, which is restored
// afterwards.  When the item leaves the destination during a call the
// rest is skipped.
// Raises "Can't move object inside itself.\n", "Can't move an object that
// is shadowing.\n", and, when init destructs a party, "An object was
// destructed at call of init()\n", "The object to be moved was destructed
// at call of init()\n" or "The destination to move to was destructed at
// call of init()\n"; errors from init itself unwind with the item left
// where it was put.
void move_object(object_t *item, object_t *dest);

// For the current object: 1 makes it living and command_giver; 0 takes back
// the actions it gave the objects around it (in its environment, and the
// environment's) and makes it non-living, clearing command_giver.  Nothing
// for a destructed current object.  Never raises.
void enable_commands(int flag);
