// Error contexts restore the stacks exactly; the call-depth limit.
#include <gtest/gtest.h>

#include "interpreter/error.h"
#include "interpreter/error_context.h"
#include "values/stack.h"
#include "values/stralloc.h"

TEST(ErrorContext, UnwindRestoresStacksAndState) {
  reset_machine(false);
  push_number(1);
  svalue *outer_sp = sp;
  {
    error_context ctx;
    try {
      push_control_stack(CALL_FRAME_FUNCTION);
      // Set between the two pushes, so the first frame saved 0 and the second ORIGIN_LOCAL;
      // restoring from the top frame alone would leave ORIGIN_LOCAL behind.
      caller_type = ORIGIN_LOCAL;
      copy_and_push_string("abandoned");
      push_control_stack(CALL_FRAME_CATCH);
      push_number(3);
      error("boom %d\n", 7);
    } catch (const marl_error &e) {
      EXPECT_EQ(e.message, "*boom 7\n");
      // The throw unwinds only C++ scopes. Both frames, the string and the 3 stay on the machine's
      // own stacks until restore() drops them back to the depth ctx saw.
      ctx.restore();
    }
    EXPECT_EQ(current_error_context, &ctx);
  }
  EXPECT_EQ(current_error_context, nullptr);
  EXPECT_EQ(sp, outer_sp);
  EXPECT_TRUE(control_stack_empty());
  EXPECT_EQ(caller_type, 0);  // the state of the first abandoned frame's caller
  pop_stack();
}

TEST(ErrorContext, CallDepthLimit) {
  reset_machine(false);
  too_deep_error = 0;
  for (int i = 0; i < MAX_CALL_DEPTH; i++) push_control_stack(CALL_FRAME_FUNCTION);
  // The refused push must not count as a frame, so the depth checked below is still exactly
  // MAX_CALL_DEPTH.
  EXPECT_THROW(push_control_stack(CALL_FRAME_FUNCTION), marl_error);
  EXPECT_EQ(too_deep_error, 1);
  EXPECT_EQ(control_depth(), MAX_CALL_DEPTH);
  too_deep_error = 0;
  reset_machine(false);
}

TEST(ErrorContext, LongMessagesAreCut) {
  std::string big(5000, 'x');
  try {
    error("%s", big.c_str());
  } catch (const marl_error &e) {
    EXPECT_EQ(e.message.size(), 2048u);  // "*" and 2047 characters
    EXPECT_EQ(e.message[0], '*');
  }
}
