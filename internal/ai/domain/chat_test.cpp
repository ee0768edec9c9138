/*
 * Checks what chat requests and results put into JSON and when a request counts as empty. Whole
 * strings are compared, so key order matters as well as which unset values are left out.
 */
#include "internal/ai/domain/chat.h"

#include <gtest/gtest.h>

namespace nuvra::ai::domain {
namespace {

TEST(ChatRequestJSON, OmitsUnsetSamplingAndNeverWritesImages) {
  ChatRequest r{.provider = "ollama", .model = "m"};
  // The image is set on purpose: neither expected text below contains it.
  r.messages = {{.role = "user", .content = "hola", .imageDataURLs = {"data:image/png;base64,AAAA"}}};
  EXPECT_EQ(*json::Marshal(r), R"({"provider":"ollama","model":"m","messages":[{"role":"user","content":"hola"}]})");
  r.system = "s";
  r.temperature = 0.2;
  r.topP = 0.9;
  r.maxTokens = 512;
  EXPECT_EQ(*json::Marshal(r),
            R"({"provider":"ollama","model":"m","messages":[{"role":"user","content":"hola"}],)"
            R"("system":"s","temperature":0.2,"topP":0.9,"maxTokens":512})");
  auto back = json::Unmarshal<ChatRequest>(*json::Marshal(r));
  ASSERT_TRUE(back);
  // Images do not survive a round trip, so code that needs them must keep the original message.
  EXPECT_TRUE(back->messages[0].imageDataURLs.empty());
}

TEST(ChatRequest, EmptyOnlyWithoutMessagesAndSystem) {
  EXPECT_TRUE(ChatRequest{}.IsEmpty());
  EXPECT_TRUE(ChatRequest{.system = " \n\t"}.IsEmpty());
  EXPECT_FALSE(ChatRequest{.system = "solo sistema"}.IsEmpty());
  ChatRequest withMessage;
  // A message with no content still makes the request non-empty, since messages are counted and
  // not read.
  withMessage.messages.push_back({.role = "user"});
  EXPECT_FALSE(withMessage.IsEmpty());
}

TEST(ChatResultJSON, ParsedAlwaysWrittenZerosLeftOut) {
  ChatResult r{.provider = "openai", .model = "gpt", .content = "raw"};
  EXPECT_EQ(*json::Marshal(r), R"({"provider":"openai","model":"gpt","content":"raw","parsed":false})");
  r.action = DocumentAction{.mode = "answer", .content = "x"};
  // Set by hand next to the action; assigning one does not update the other.
  r.parsed = true;
  r.durationMs = 12;
  r.inputTokens = 3;
  r.outputTokens = 4;
  r.generationMs = 5;
  EXPECT_EQ(*json::Marshal(r),
            R"({"provider":"openai","model":"gpt","content":"raw","action":{"mode":"answer","content":"x"},)"
            R"("parsed":true,"durationMs":12,"inputTokens":3,"outputTokens":4,"generationMs":5})");
}

}  // namespace
}  // namespace nuvra::ai::domain
