// Helpers for the Word writer tests: the document body, and the package
// read back by python-docx; the package helpers every writer shares come
// from base/testing.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "nuvra-shared/base/testing/package_files.h"
#include "nuvra-shared/base/testing/python_docx.h"
#include "nuvra-shared/base/testing/temp_dir.h"
#include "nuvra-shared/base/testing/test_paths.h"

namespace nuvra::docx::testing {

using namespace nuvra::testing;

// The markup inside w:body, before the section properties.
inline std::string BodyOf(const std::string& documentXML) {
  size_t a = documentXML.find("<w:body>");
  size_t b = documentXML.rfind("<w:sectPr");
  if (a == std::string::npos || b == std::string::npos) return {};
  return documentXML.substr(a + 8, b - a - 8);
}

// Problems with the paragraph structure of a WordprocessingML part: a run
// outside a paragraph, a paragraph inside a paragraph, a cell that does not
// end with a paragraph, unbalanced tags. Empty when sound.
inline std::string StructureProblems(std::string_view xml) {
  std::vector<std::string> stack;
  std::vector<std::string> lastChild;  // per open element: name of its last closed child
  std::string problems;
  size_t i = 0;
  while ((i = xml.find('<', i)) != std::string_view::npos) {
    if (xml.substr(i, 2) == "<?") {
      i = xml.find("?>", i) + 2;
      continue;
    }
    size_t end = xml.find('>', i);
    std::string_view tag = xml.substr(i + 1, end - i - 1);
    i = end + 1;
    bool closing = !tag.empty() && tag[0] == '/';
    bool selfClosing = !tag.empty() && tag.back() == '/';
    std::string name(tag.substr(closing ? 1 : 0, tag.find_first_of(" /", closing ? 1 : 0) - (closing ? 1 : 0)));
    if (closing) {
      if (stack.empty() || stack.back() != name) {
        problems += "unbalanced </" + name + ">; ";
        return problems;
      }
      if (name == "w:tc" && lastChild.back() != "w:p") problems += "cell not ending with a paragraph; ";
      stack.pop_back();
      lastChild.pop_back();
      if (!lastChild.empty()) lastChild.back() = name;
      continue;
    }
    std::string parent = stack.empty() ? "" : stack.back();
    if (name == "w:r" && parent != "w:p" && parent != "w:fldSimple" && parent != "w:hyperlink")
      problems += "run inside " + parent + "; ";
    if (name == "w:p") {
      for (const auto& s : stack)
        if (s == "w:p") problems += "paragraph inside a paragraph; ";
      if (parent != "w:body" && parent != "w:tc" && parent != "w:hdr" && parent != "w:ftr")
        problems += "paragraph inside " + parent + "; ";
    }
    if (name == "w:tbl" && parent != "w:body" && parent != "w:tc") problems += "table inside " + parent + "; ";
    if (selfClosing) {
      if (!lastChild.empty()) lastChild.back() = name;
    } else {
      stack.push_back(name);
      lastChild.push_back("");
    }
  }
  if (!stack.empty()) problems += "unclosed " + stack.back() + "; ";
  return problems;
}

}  // namespace nuvra::docx::testing
