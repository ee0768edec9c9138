// Helpers for the Word writer tests: reading packages back, pictures to
// embed, a structure check of WordprocessingML, and the outside readers.
#pragma once

#include <png.h>
#include <webp/encode.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "nuvra-shared/base/testing/test_paths.h"

namespace nuvra::docx::testing {

struct Entry {
  std::string name;
  std::string data;
  uint16_t method = 0;
  time_t mtime = 0;
};

inline std::vector<Entry> Unzip(const std::string& bytes) {
  std::vector<Entry> out;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err) : nullptr;
  if (za == nullptr) {
    ADD_FAILURE() << "not a zip: " << zip_error_strerror(&err);
    if (src) zip_source_free(src);
    zip_error_fini(&err);
    return out;
  }
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    Entry e{st.name, std::string(st.size, '\0'), st.comp_method, st.mtime};
    zip_file_t* f = zip_fopen_index(za, i, 0);
    if (f) {
      zip_fread(f, e.data.data(), e.data.size());
      zip_fclose(f);
    }
    out.push_back(std::move(e));
  }
  zip_close(za);
  zip_error_fini(&err);
  return out;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::filesystem::path& p, std::string_view data) {
  std::ofstream out(p, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::vector<std::string> Names(const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

inline std::string Part(const std::vector<Entry>& entries, std::string_view name) {
  for (const auto& e : entries)
    if (e.name == name) return e.data;
  ADD_FAILURE() << "no entry " << name;
  return {};
}

// The body between <w:body> and <w:sectPr.
inline std::string Body(const std::string& documentXML) {
  size_t a = documentXML.find("<w:body>");
  size_t b = documentXML.rfind("<w:sectPr");
  if (a == std::string::npos || b == std::string::npos) return {};
  return documentXML.substr(a + 8, b - a - 8);
}

inline int Count(std::string_view hay, std::string_view needle) {
  int n = 0;
  for (size_t p = hay.find(needle); p != std::string_view::npos; p = hay.find(needle, p + needle.size())) ++n;
  return n;
}

// A solid RGBA PNG of the given size.
inline std::string MakePNG(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4), 0x80);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr);
  out.resize(size);
  png_image_free(&img);
  return out;
}

inline std::string MakeWebP(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4), 0x40);
  uint8_t* out = nullptr;
  size_t n = WebPEncodeLosslessRGBA(px.data(), w, h, w * 4, &out);
  std::string s(reinterpret_cast<char*>(out), n);
  WebPFree(out);
  return s;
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

struct CommandResult {
  int status = -1;
  std::string output;
};

inline CommandResult Run(const std::string& command) {
  CommandResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  r.status = pclose(p);
  return r;
}

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The summary printed by testdata/read_docx.py (python-docx and minidom).
inline nlohmann::json Inspect(const std::filesystem::path& path) {
  std::string script = std::string(NUVRA_SOURCE_DIR) + "/nuvra-shared/docx/testdata/read_docx.py";
  auto r = Run("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(path.string()));
  if (r.status != 0) {
    ADD_FAILURE() << "python-docx refused " << path << ":\n" << r.output;
    return {};
  }
  return nlohmann::json::parse(r.output);
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nuvra-docx-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace nuvra::docx::testing
