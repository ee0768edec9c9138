// Install-progress reports shared by the model and server installs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/ai/port/port.h"

namespace nuvra::ai::runtime {

// downloaded / total x 100, capped at 100; 0 when the total is unknown.
double Percent(int64_t downloaded, int64_t total);
// Sends one report when a sink is given.
void Report(const port::InstallProgressSink& sink, std::string_view modelID, std::string_view stage,
            std::string message, int64_t downloaded, int64_t total);

}  // namespace nuvra::ai::runtime
