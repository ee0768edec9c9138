// Small helpers over gumbo's HTML5 node tree shared by the result-page reader
// and the readable-text extraction.
#pragma once

#include <gumbo.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace nuvra::websearch::html {

// The parsed document; frees the tree when destroyed.
class Document {
 public:
  explicit Document(std::string_view text);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  const GumboNode* Root() const;  // the document node
  explicit operator bool() const { return output_ != nullptr; }

 private:
  GumboOutput* output_ = nullptr;
};

bool IsElement(const GumboNode* n);
bool IsText(const GumboNode* n);
// Elements (and templates) and the document node have children.
const GumboVector* Children(const GumboNode* n);
// The lower-case tag name of an element ("" for other nodes).
std::string TagName(const GumboNode* n);
// The first attribute of that name, or nullptr.
const GumboAttribute* Attribute(const GumboNode* n, std::string_view name);
bool HasClass(const GumboNode* n, std::string_view name);
// First element, starting with n itself, in depth-first document order.
const GumboNode* FirstElementByClass(const GumboNode* n, std::string_view name);
// All text under n joined with nothing between.
std::string TextContent(const GumboNode* n);
// Words of a text joined with one space.
std::string CollapseSpace(std::string_view s);

}  // namespace nuvra::websearch::html
