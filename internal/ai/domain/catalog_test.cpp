/*
 * Fixes the catalog's shared rules with small tables and hand-built models: alias lookup, key
 * building, merging, the choice of a suggested model, display texts and JSON. Inputs are picked so
 * that a wrong order of steps or a looser match gives a different result.
 */
#include "internal/ai/domain/catalog.h"

#include <gtest/gtest.h>

namespace nuvra::ai::domain {
namespace {

// "openai2" and "lm" show that only a whole alias matches, neither a longer text nor a mere
// beginning.
TEST(NormalizeProvider, AliasTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"  LM-STUDIO ", "lmstudio"}, {"llama.cpp", "nuvra"},        {"llamacpp", "nuvra"},
      {"nuvra-runtime", "nuvra"},   {"ollama-server", "ollama"},   {"lm-studio-server", "lmstudio"},
      {"lmstudio-cli", "lmstudio"}, {"openai-compatible", "openai"}, {"DeepSeek", "deepseek"},
      {"open-code-go", "opencode-go"}, {"opencodego", "opencode-go"}, {"openai2", ""},
      {"lm", ""},                   {"", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(NormalizeProvider(in), want) << in;
}

TEST(ModelKeys, NormalisedParts) {
  EXPECT_EQ(NormalizeProviderModelKey("", {"Llama3.GGUF"}), "unknown::llama3");
  EXPECT_EQ(NormalizeProviderModelKey("ollama", {" ", ""}), "");
  // The empty middle part adds no "::". The last part is trimmed, then loses ".gguf" and ".bin",
  // while the space inside it stays.
  EXPECT_EQ(NormalizeProviderModelKey(" Ollama ", {"Qwen:7B", "", " Qwen 7B.bin.gguf "}), "ollama::qwen:7b::qwen 7b");
  EXPECT_EQ(NormalizeProviderModelKey("x", {"a.gguf.bin"}), "x::a.gguf");

  EXPECT_TRUE(SameModelKey("Phi-3.GGUF", "phi-3"));
  // Both sides normalise to an empty text, so two blank ids count as the same model.
  EXPECT_TRUE(SameModelKey(" ", ""));
  EXPECT_FALSE(SameModelKey("phi-3", "phi-3-mini"));
}

TEST(MergeLocalModel, OverlayKnownValuesFlagsOnlyTurnOn) {
  LocalModel base{.id = "a", .name = "A", .provider = "nuvra", .source = "catalog", .state = "ready",
                  .installed = true, .ready = true, .description = "d", .sizeBytes = 100, .contextWindow = 4096,
                  .supports = {"chat", "research"}, .artifactUrl = "https://x/a.gguf", .sha256 = "ff",
                  .downloadable = true, .availability = "available"};
  // Mixes values that must win (name, source, supports) with ones that must not: a lower state, a
  // zero context window, another byte size and other download details.
  LocalModel overlay{.name = "A2", .source = "server", .state = "notInstalled", .sizeBytes = 5,
                     .contextWindow = 0, .supports = {"chat"}, .downloadable = false, .availability = "comingSoon"};
  LocalModel m = MergeLocalModel(base, overlay);
  EXPECT_EQ(m.id, "a");
  EXPECT_EQ(m.name, "A2");
  EXPECT_EQ(m.source, "server");
  EXPECT_EQ(m.description, "d");
  EXPECT_EQ(m.state, "ready");
  EXPECT_TRUE(m.ready);
  EXPECT_TRUE(m.installed);
  EXPECT_EQ(m.sizeBytes, 100);
  EXPECT_EQ(m.contextWindow, 4096);
  EXPECT_EQ(m.supports, std::vector<std::string>{"chat"});
  EXPECT_EQ(m.artifactUrl, "https://x/a.gguf");
  EXPECT_TRUE(m.downloadable);
  EXPECT_EQ(m.availability, "available");

  LocalModel cold{.id = "b", .state = "notInstalled"};
  // The overlay's own "unavailable" is ignored; its ready flag alone moves the state to "ready".
  LocalModel m2 = MergeLocalModel(cold, LocalModel{.state = "unavailable", .installed = true, .ready = true});
  EXPECT_EQ(m2.state, "ready");
  EXPECT_TRUE(m2.ready);
  EXPECT_TRUE(m2.installed);
}

TEST(ChooseSuggestedModel, PreferenceOrder) {
  EXPECT_FALSE(ChooseSuggestedModel({}));
  // The order rules out a lucky first pick: the first entry says "Instruct" but is not ready, and
  // the best one comes last, in capitals.
  std::vector<LocalModel> models = {
      {.id = "cold", .name = "Cold Instruct"},
      {.id = "ready", .name = "Ready", .ready = true},
      {.id = "instr", .name = "Qwen INSTRUCT", .ready = true},
  };
  EXPECT_EQ(ChooseSuggestedModel(models)->id, "instr");
  // Without the ready instruct model, any ready one beats the cold instruct model.
  models.pop_back();
  EXPECT_EQ(ChooseSuggestedModel(models)->id, "ready");
  std::vector<LocalModel> installed = {{.id = "x"}, {.id = "inst", .installed = true}};
  EXPECT_EQ(ChooseSuggestedModel(installed)->id, "inst");
  std::vector<LocalModel> none = {{.id = "first"}, {.id = "second"}};
  EXPECT_EQ(ChooseSuggestedModel(none)->id, "first");
}

TEST(PrettyModelName, Forms) {
  EXPECT_EQ(PrettyModelName("lmstudio-community/Qwen2.5-7B-Instruct-GGUF"), "Qwen2.5 7B Instruct GGUF");
  EXPECT_EQ(PrettyModelName(" ggml/llama_3__8b "), "llama 3 8b");
  // The prefix is matched with its letter case, so it stays here and only the hyphen changes.
  EXPECT_EQ(PrettyModelName("LMSTUDIO-COMMUNITY/x"), "LMSTUDIO COMMUNITY/x");
  EXPECT_EQ(PrettyModelName("   "), "");
}

TEST(HumanizeBytes, Boundaries) {
  // 1048575 is one byte short of a megabyte and rounds up within its unit. The largest int64_t,
  // just under 8 times 2^60, checks that the loop ends at the last unit. The 5 is widened before
  // the shift, since 5 << 30 does not fit a 32-bit int.
  const std::pair<int64_t, const char*> cases[] = {
      {0, ""},
      {-3, ""},
      {512, "512 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {int64_t{5} << 30, "5.0 GB"},
      {std::numeric_limits<int64_t>::max(), "8.0 EB"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(HumanizeBytes(in), want) << in;
}

TEST(CatalogJSON, Forms) {
  // The downloadable flag is written even when false, unlike the empty texts and zero numbers
  // around it.
  EXPECT_EQ(*json::Marshal(LocalModel{.id = "m", .state = "ready"}),
            R"({"id":"m","name":"","provider":"","source":"","state":"ready","installed":false,"ready":false,)"
            R"("downloadable":false})");
  // Setting error directly leaves errorCode empty, so its key is absent; SetError would fill both.
  EXPECT_EQ(*json::Marshal(LocalModelProvider{.id = "ollama", .name = "Ollama", .state = "error", .error = "x"}),
            R"({"id":"ollama","name":"Ollama","state":"error","available":false,"source":"","error":"x"})");
  // Empty lists are written as [], so a reader finds both arrays in an empty catalog too.
  EXPECT_EQ(*json::Marshal(LocalModelCatalog{.status = "unavailable"}),
            R"({"status":"unavailable","providers":[],"models":[]})");
}

}  // namespace
}  // namespace nuvra::ai::domain
