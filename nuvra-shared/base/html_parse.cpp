/*
 * Parses HTML into a gumbo tree of bounded depth. Parse first runs a scan that keeps the names of
 * open elements on a stack and gives up as soon as that stack grows past the limit. Markup that
 * passes goes to gumbo, and the finished tree is then measured node by node, because the scan
 * leaves out elements whose end tags may be omitted and cannot see those the parser inserts. The
 * caller gets an owning pointer that frees the whole tree when dropped.
 */
#include "nuvra-shared/base/html_parse.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "nuvra-shared/base/text.h"

namespace nuvra::html {

namespace {

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool isVoid(std::string_view n) {
  // "image" belongs here because an HTML parser turns it into img.
  return isOneOf(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                     "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// Closed by the next sibling or their parent's end: they do not nest.
bool endsImplicitly(std::string_view n) {
  return isOneOf(n, {"html", "head", "body", "p", "li", "dt", "dd", "option", "optgroup", "rb", "rt", "rtc", "rp",
                     "tr", "td", "th", "tbody", "thead", "tfoot", "colgroup", "caption"});
}

bool isRawText(std::string_view n) {
  return isOneOf(n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The position of "</name" (any case) from `from`, or npos.
size_t findEndTag(std::string_view s, size_t from, std::string_view name) {
  for (size_t i = s.find("</", from); i != std::string_view::npos; i = s.find("</", i + 2)) {
    if (i + 2 + name.size() <= s.size() && text::EqualFold(s.substr(i + 2, name.size()), name)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

// Frees with the default options' deallocator, so the tree must come from a parse that used the
// default allocator.
void GumboTreeDeleter::operator()(GumboOutput* o) const { gumbo_destroy_output(&kGumboDefaultOptions, o); }

size_t EstimatedNesting(std::string_view s, size_t stopAt) {
  std::vector<std::string> open;
  size_t foreign = 0;  // open svg and math elements, where "/>" closes
  size_t deepest = 0;
  const size_t n = s.size();
  for (size_t i = s.find('<'); i != std::string_view::npos && i < n; i = s.find('<', i)) {
    if (s.substr(i, 4) == "<!--") {
      size_t e = s.find("-->", i + 4);
      if (e == std::string_view::npos) break;
      i = e + 3;
      continue;
    }
    size_t j = i + 1;
    bool endTag = j < n && s[j] == '/';
    if (endTag) ++j;
    // Text such as "a < b" or a doctype opens nothing; the search resumes at j, so a tag starting
    // right there is still seen.
    if (j >= n || !isLetter(s[j])) {
      i = j;
      continue;
    }
    size_t k = j;
    while (k < n && !isSpace(s[k]) && s[k] != '>' && s[k] != '/') ++k;
    std::string name = text::ToLower(s.substr(j, k - j));
    size_t gt = s.find('>', k);
    if (gt == std::string_view::npos) break;
    bool selfClosing = s[gt - 1] == '/';
    i = gt + 1;
    if (endTag) {
      // An end tag closes the nearest open element of its name and whatever was opened inside it;
      // without a match it changes nothing. With div, svg and path open, the end tag of div
      // empties the stack and takes foreign back to 0.
      for (size_t at = open.size(); at > 0; --at) {
        if (open[at - 1] != name) continue;
        for (size_t p = at - 1; p < open.size(); ++p)
          if (open[p] == "svg" || open[p] == "math") --foreign;
        open.resize(at - 1);
        break;
      }
      continue;
    }
    if (isRawText(name)) {
      size_t e = findEndTag(s, i, name);
      if (e == std::string_view::npos) break;
      // Stops at the end tag itself, which the next pass finds unmatched, since raw-text names are
      // never pushed.
      i = e;
      continue;
    }
    // A trailing slash closes an element only inside svg or math; on an HTML div the parser
    // ignores it, so the div still counts as open.
    if (isVoid(name) || endsImplicitly(name) || (selfClosing && foreign > 0)) continue;
    if (selfClosing && (name == "svg" || name == "math")) continue;
    if (name == "svg" || name == "math") ++foreign;
    open.push_back(std::move(name));
    deepest = std::max(deepest, open.size());
    if (deepest > stopAt) return deepest;
  }
  return deepest;
}

size_t TreeDepth(const GumboNode* root) {
  if (root == nullptr) return 0;
  size_t deepest = 0;
  // An explicit stack instead of recursion, so a deep tree cannot exhaust the call stack.
  std::vector<std::pair<const GumboNode*, size_t>> pending{{root, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
    else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) children = &node->v.element.children;
    if (!children) continue;
    for (unsigned i = 0; i < children->length; ++i)
      pending.push_back({static_cast<const GumboNode*>(children->data[i]), depth + 1});
  }
  return deepest;
}

Result<GumboTree> Parse(std::string_view html, GumboOptions options) {
  auto tooDeep = [] { return Fail(ErrorForUser("el HTML anida elementos a más de {} niveles", kMaxNesting)); };
  if (EstimatedNesting(html, kMaxNesting) > kMaxNesting) return tooDeep();
  options.max_errors = 0;
  // The scan counts ul but not li, so 300 nested lists measure 300 there but 603 in the tree, past
  // the 515 allowed below.
  GumboTree tree(gumbo_parse_with_options(&options, html.data(), html.size()));
  if (!tree) return Fail(Error("parse HTML: parser failed"));
  // The document node, html and body sit above the markup's own elements.
  if (TreeDepth(tree->document) > kMaxNesting + 3) return tooDeep();
  return tree;
}

}  // namespace nuvra::html
