/*
 * Checks that logging works with and without a sink, and pins the JSON form of the streamed
 * records.
 */
#include "internal/ai/port/port.h"

#include <gtest/gtest.h>

namespace nuvra::ai::port {
namespace {

TEST(Transport, LogWithoutSinkDoesNothing) {
  Transport t;
  t.Log("models={} status={}", 3, "ok");  // no logf: must not fail

  std::vector<std::string> lines;
  // The sink captures a local by reference, so it must not be called after this test ends.
  t.logf = [&](std::string_view line) { lines.emplace_back(line); };
  Transport copy = t;  // providers keep their own copy, sharing the function
  copy.Log("models={} status={}", 3, "ok");
  EXPECT_EQ(lines, std::vector<std::string>{"models=3 status=ok"});
}

TEST(PortJSON, ChunkAndProgressForms) {
  // The text is compared whole, so field order counts, and default values such as done=false are
  // written too.
  EXPECT_EQ(*json::Marshal(StreamChunk{.provider = "ollama", .model = "m", .content = "ho"}),
            R"({"provider":"ollama","model":"m","content":"ho","done":false})");
  EXPECT_EQ(*json::Marshal(InstallProgress{.modelId = "q", .stage = "starting", .message = "Preparando instalación…",
                                           .downloaded = 10, .total = 0, .percent = 12.5}),
            R"({"modelId":"q","stage":"starting","message":"Preparando instalación…","downloaded":10,"total":0,"percent":12.5})");
}

}  // namespace
}  // namespace nuvra::ai::port
