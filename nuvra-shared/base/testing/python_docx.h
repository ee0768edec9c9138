// A Word package as python-docx reads it, for the tests of every writer of
// Word files (the script sits with the Word tests' fixtures).
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "nuvra-shared/base/testing/package_files.h"
#include "nuvra-shared/base/testing/test_paths.h"

namespace nuvra::testing {

// The summary printed by docx/testdata/read_docx.py (python-docx and minidom).
inline nlohmann::json Inspect(const std::filesystem::path& path) {
  std::string script = std::string(NUVRA_SOURCE_DIR) + "/nuvra-shared/docx/testdata/read_docx.py";
  auto r = Run("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(path.string()));
  if (r.status != 0) {
    ADD_FAILURE() << "python-docx refused " << path << ":\n" << r.output;
    return {};
  }
  return nlohmann::json::parse(r.output);
}

}  // namespace nuvra::testing
