/*
 * Feeds sequences of unsaved reports to LogoutInhibit and compares the desktop calls they cause,
 * in order, with those expected. A fake desktop stands in for the two functions and logs each call
 * as text.
 */
#include "internal/shell/logout_inhibit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuvra::shell {
namespace {

// A desktop that records its calls; `refuse` makes the next inhibit fail.
struct FakeDesktop {
  std::vector<std::string> calls;
  // Starts above 0, because 0 means refused; the first granted cookie is therefore the 7 in "lift
  // 7".
  uint32_t next = 7;
  bool refuse = false;

  // Both functions capture `this`, so the desktop must stay in place and outlive the inhibitor.
  LogoutInhibit Inhibitor() {
    return LogoutInhibit(
        [this](const char* reason) -> uint32_t {
          calls.push_back(std::string("inhibit ") + reason);
          // The exchange clears the flag, so just one request is refused and the next gets cookie
          // 7.
          if (std::exchange(refuse, false)) return 0;
          return next++;
        },
        [this](uint32_t cookie) { calls.push_back("lift " + std::to_string(cookie)); });
  }
};

TEST(LogoutInhibit, FollowsTheUnsavedState) {
  struct Case {
    const char* name;
    std::vector<bool> reports;
    bool refuseFirst;
    std::vector<std::string> calls;
    bool held;
  } cases[] = {
      {"nothing unsaved", {false, false}, false, {}, false},
      {"an edit, then more", {true, true, true}, false, {"inhibit Hay cambios sin guardar."}, true},
      {"saved", {true, false}, false, {"inhibit Hay cambios sin guardar.", "lift 7"}, false},
      {"edited again after saving",
       {true, false, true},
       false,
       {"inhibit Hay cambios sin guardar.", "lift 7", "inhibit Hay cambios sin guardar."},
       true},
      {"a refusal is asked again",
       {true, true, false},
       true,
       {"inhibit Hay cambios sin guardar.", "inhibit Hay cambios sin guardar.", "lift 7"},
       false},
  };
  // Each case gets a fresh desktop, so its cookies start at 7 again.
  for (const auto& c : cases) {
    FakeDesktop desktop;
    desktop.refuse = c.refuseFirst;
    LogoutInhibit inhibit = desktop.Inhibitor();
    for (bool unsaved : c.reports) inhibit.SetUnsaved(unsaved);
    EXPECT_EQ(desktop.calls, c.calls) << c.name;
    EXPECT_EQ(inhibit.Held(), c.held) << c.name;
  }
}

}  // namespace
}  // namespace nuvra::shell
