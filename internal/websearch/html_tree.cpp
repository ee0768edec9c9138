/*
 * Owns a gumbo parse tree and offers lookups over its raw nodes that accept a null node. Document
 * takes the tree from the parser, and callers pass Root() or any node below it to the free
 * functions. Node and attribute pointers handed out point into that tree, so they are valid only
 * while the Document lives. Searching and text gathering both descend through Children, which
 * decides what counts as a parent.
 */
#include "internal/websearch/html_tree.h"

#include "nuvra-shared/base/html_parse.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::websearch::html {

Document::Document(std::string_view text) {
  // A page nested too deeply to walk reads as one that did not parse.
  if (auto tree = nuvra::html::Parse(text)) output_ = tree->release();
}

Document::~Document() {
  // The constructor released the tree from its smart pointer, so this is the only place that frees
  // it.
  if (output_) nuvra::html::GumboTreeDeleter{}(output_);
}

const GumboNode* Document::Root() const { return output_ ? output_->document : nullptr; }

bool IsElement(const GumboNode* n) {
  return n && (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE);
}

bool IsText(const GumboNode* n) {
  return n && (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA);
}

// The node's v is a union, so the type has to be checked before either member is read.
const GumboVector* Children(const GumboNode* n) {
  if (!n) return nullptr;
  if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
  if (IsElement(n)) return &n->v.element.children;
  return nullptr;
}

std::string TagName(const GumboNode* n) {
  if (!IsElement(n)) return "";
  if (n->v.element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(n->v.element.tag);
  // Works on a copy because gumbo trims the piece in place: "<My-Tag a=1>" becomes "My-Tag",
  // returned as "my-tag". The piece points into the parsed text, which must still be alive here.
  GumboStringPiece piece = n->v.element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return text::ToLower(std::string_view(piece.data, piece.length));
}

const GumboAttribute* Attribute(const GumboNode* n, std::string_view name) {
  if (!IsElement(n)) return nullptr;
  const GumboVector& attrs = n->v.element.attributes;
  for (unsigned i = 0; i < attrs.length; ++i) {
    auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
    // Exact comparison; gumbo stores HTML attribute names in lower case, so ask for them that way.
    if (name == a->name) return a;
  }
  return nullptr;
}

bool HasClass(const GumboNode* n, std::string_view name) {
  if (!IsElement(n)) return false;
  const GumboVector& attrs = n->v.element.attributes;
  for (unsigned i = 0; i < attrs.length; ++i) {
    auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
    if (std::string_view(a->name) != "class") continue;
    // Compares whole words: class="result big" matches "big" but not "res".
    for (auto token : text::Fields(a->value))
      if (token == name) return true;
  }
  return false;
}

const GumboNode* FirstElementByClass(const GumboNode* n, std::string_view name) {
  if (!n) return nullptr;
  if (HasClass(n, name)) return n;
  if (const GumboVector* kids = Children(n)) {
    for (unsigned i = 0; i < kids->length; ++i)
      if (auto* found = FirstElementByClass(static_cast<const GumboNode*>(kids->data[i]), name)) return found;
  }
  return nullptr;
}

namespace {
void AppendText(const GumboNode* n, std::string& out) {
  if (IsText(n)) {
    out += n->v.text.text;
    return;
  }
  // Comments are neither text nor parents, so they add nothing.
  if (const GumboVector* kids = Children(n))
    for (unsigned i = 0; i < kids->length; ++i) AppendText(static_cast<const GumboNode*>(kids->data[i]), out);
}
}  // namespace

std::string TextContent(const GumboNode* n) {
  std::string out;
  if (n) AppendText(n, out);
  return out;
}

std::string CollapseSpace(std::string_view s) { return text::Join(text::Fields(s), " "); }

}  // namespace nuvra::websearch::html
