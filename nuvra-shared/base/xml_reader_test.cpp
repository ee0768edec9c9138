/*
 * Runs small documents through Parse and ParseFrom and compares the events a Recorder collects, or
 * the error's text and tag, with the expected ones. Recorder turns callbacks into strings in order
 * of arrival, so one vector comparison checks names, text and nesting together. The later tests
 * bound the walk through Limits or Stopped, and feed ParseFrom from lambdas that hold their read
 * offset by reference, so each walk needs an offset of its own that starts at 0.
 */
#include "nuvra-shared/base/xml_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nuvra::xml {
namespace {

// Records events as "<name attr=value>", "</name>" and "[text]".
struct Recorder : Handler {
  std::vector<std::string> events;
  // Attributes can only be asked for by name, so the names to record are set here before the walk.
  std::vector<std::string> attrNames;
  void StartElement(std::string_view name, const Attributes& attrs) override {
    std::string e = "<" + std::string(name);
    for (auto n : attrNames) {
      // Get gives "" for a missing attribute, so one with an empty value is left out of the event
      // too.
      if (auto v = attrs.Get(n); !v.empty()) e += " " + n + "=" + std::string(v);
    }
    events.push_back(e + ">");
  }
  void EndElement(std::string_view name) override { events.push_back("</" + std::string(name) + ">"); }
  void CharacterData(std::string_view t) override { events.push_back("[" + std::string(t) + "]"); }
};

TEST(XMLReader, LocalNamesAndWholeText) {
  Recorder r;
  // This order, not the tag's, decides the event: val is printed before space. w:val and val share
  // a local name and the first in the tag wins, hence val=1.
  r.attrNames = {"val", "space"};
  auto st = Parse(R"(<?xml version="1.0"?><w:d xmlns:w="urn:w"><w:t xml:space="preserve" w:val="1" val="2">)"
                  R"(a &amp; b<!-- c -->&#233;<![CDATA[<x>]]></w:t><p/></w:d>)",
                  r);
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  // The comment, the references and the CDATA section do not break up the text, because only a tag
  // flushes it.
  EXPECT_EQ(r.events, (std::vector<std::string>{"<d>", "<t val=1 space=preserve>", "[a & bé<x>]", "</t>", "<p>",
                                                "</p>", "</d>"}));
}

TEST(XMLReader, StrictAboutMarkup) {
  struct Case {
    std::string input, want;
  } cases[] = {
      {"<a><b></a>", "XML syntax error on line 1: mismatched tag"},
      {"<a>\n<b>", "XML syntax error on line 2: no element found"},
      {"<a>&nbsp;</a>", "XML syntax error on line 1: undefined entity"},
      {R"(<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaa">]><d>&a;</d>)",
       "XML syntax error on line 1: DOCTYPE is not allowed"},
      {R"(<!DOCTYPE d SYSTEM "file:///etc/passwd"><d/>)", "XML syntax error on line 1: DOCTYPE is not allowed"},
      {"<a b='1' b='2'/>", "XML syntax error on line 1: duplicate attribute"},
  };
  for (const auto& c : cases) {
    Recorder r;
    auto st = Parse(c.input, r);
    ASSERT_FALSE(st.has_value()) << c.input;
    // The whole message is compared, including expat's own wording of the reason.
    EXPECT_EQ(st.error().Message(), c.want) << c.input;
  }
}

TEST(XMLReader, DeclaredEncodingsArriveAsUTF8) {
  std::u16string doc = u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>é</a>";
  Recorder r;
  // Passes the raw UTF-16 units, two bytes each, in the machine's own byte order; the leading
  // U+FEFF tells expat which order that is.
  ASSERT_TRUE(Parse(std::string_view(reinterpret_cast<const char*>(doc.data()), doc.size() * 2), r).has_value());
  EXPECT_EQ(r.events, (std::vector<std::string>{"<a>", "[é]", "</a>"}));
  Recorder latin;
  // A lone E9 is not valid UTF-8, so this succeeds only if the declared encoding is used.
  ASSERT_TRUE(Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>", latin).has_value());
  EXPECT_EQ(latin.events[1], "[é]");
}

TEST(XMLReader, NoElementIsAnEmptyStream) {
  // Expat reports an error for input without an element; the walk turns it into success because no
  // start tag was seen.
  for (std::string in : {"", "  \n", R"(<?xml version="1.0"?>)", "<!-- only -->"}) {
    Recorder r;
    EXPECT_TRUE(Parse(in, r).has_value()) << in;
    EXPECT_TRUE(r.events.empty());
  }
}

TEST(XMLReader, BoundsStopTheWalkWhereTheyAreReached) {
  // Three elements, two deep, with the text between them.
  const std::string doc = "<a>x<b>y</b><c/></a>";
  struct Case {
    Limits limits;
    std::string want;  // "" when the walk ends
    size_t events;     // delivered before the end or the stop
  } cases[] = {
      {{}, "", 8},
      {{.maxElements = 3, .maxDepth = 2}, "", 8},
      {{.maxElements = 2}, "xml: too many elements", 5},
      {{.maxDepth = 1}, "xml: elements nested too deeply", 2},
  };
  // The bounds are inclusive: three elements pass maxElements = 3. With 2, five events run up to
  // </b> before <c> is refused. With maxDepth = 1, <b> is refused, but x was flushed before the
  // check, so two events remain.
  for (const auto& c : cases) {
    Recorder r;
    auto st = Parse(doc, r, c.limits);
    EXPECT_EQ(st ? "" : st.error().Message(), c.want) << c.want;
    if (!st) {
      EXPECT_TRUE(st.error().Is(kLimitExceeded));
    }
    EXPECT_EQ(r.events.size(), c.events) << c.want;
  }
  // A handler that has seen enough stops the walk the same way.
  struct Enough : Recorder {
    // Asked at each start tag once the pending text is flushed. At <a> there are no events yet; at
    // <b> the flush of x has just made two, so <b> is not delivered.
    bool Stopped() const override { return events.size() >= 2; }
  } enough;
  auto stopped = Parse(doc, enough);
  EXPECT_EQ(stopped ? "" : stopped.error().Message(), "xml: stopped by the reader");
  EXPECT_EQ(enough.events, (std::vector<std::string>{"<a>", "[x]"}));
  // Depth counts open elements, not all of them: a long flat list stays shallow.
  std::string flat = "<r>";
  // Each <p/> closes before the next opens, so the depth never passes 2 while the count goes over
  // a thousand.
  for (int i = 0; i < 1000; ++i) flat += "<p/>";
  Recorder r;
  EXPECT_TRUE(Parse(flat + "</r>", r, {.maxDepth = 2}).has_value());
}

// A document handed over in pieces: the same events as whole, nothing read
// past a stop, and a failing source's error as it is.
TEST(XMLReader, PiecesWalkLikeTheWhole) {
  std::string doc = "<?xml version=\"1.0\"?><d xmlns:w=\"urn:w\">";
  for (int i = 0; i < 3000; ++i) doc += "<w:p w:val=\"" + std::to_string(i) + "\">t&amp;" + std::to_string(i) + "</w:p>";
  doc += "</d>";
  Recorder whole;
  whole.attrNames = {"val"};
  ASSERT_TRUE(Parse(doc, whole).has_value());
  // One-byte pieces cut inside tags and references; the last size hands over the document in a
  // single read.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, doc.size()}) {
    Recorder r;
    r.attrNames = {"val"};
    size_t at = 0;
    auto st = ParseFrom(
        [&](char* buffer, size_t size) -> Result<size_t> {
          // Limited by the wanted piece, the buffer's room and what is left. Once nothing is left
          // n is 0, which ParseFrom takes as the end.
          size_t n = std::min({piece, size, doc.size() - at});
          doc.copy(buffer, n, at);
          at += n;
          return n;
        },
        r);
    ASSERT_TRUE(st.has_value()) << st.error().Message();
    EXPECT_EQ(r.events, whole.events) << piece;
  }

  struct Case {
    Limits limits;
    std::string input, want;
  } cases[] = {
      {{.maxElements = 10}, doc, "xml: too many elements"},
      {{}, "<a><b></a>", "XML syntax error on line 1: mismatched tag"},
      {{}, "<!DOCTYPE d [<!ENTITY a \"aaaa\">]><d>&a;</d>", "XML syntax error on line 1: DOCTYPE is not allowed"},
      {{}, "  ", ""},
  };
  for (const auto& c : cases) {
    Recorder r;
    size_t at = 0, reads = 0;
    auto st = ParseFrom(
        [&](char* buffer, size_t) -> Result<size_t> {
          ++reads;
          size_t n = std::min<size_t>(64, c.input.size() - at);
          c.input.copy(buffer, n, at);
          at += n;
          return n;
        },
        r, c.limits);
    EXPECT_EQ(st ? "" : st.error().Message(), c.want) << c.input.substr(0, 40);
    if (c.limits.maxElements != 0) {
      // The eleventh element starts within the first few hundred bytes, a handful of 64-byte
      // reads, while the whole document would take over a thousand.
      EXPECT_LT(reads, 20u) << "read on after the bound, of " << c.input.size() / 64;
    }
  }

  Recorder r;
  int calls = 0;
  auto failed = ParseFrom(
      [&](char* buffer, size_t) -> Result<size_t> {
        // The first call delivers two open tags and the second fails. The source's error must come
        // back with its own text and tag, not as a syntax error about the unclosed tags, and the
        // events already delivered stand.
        if (++calls > 1) return Fail(Error("zip entry inflates to more than 10 bytes", Error::Kind::kPlain, "cap"));
        std::string_view head = "<a><b>";
        head.copy(buffer, head.size());
        return head.size();
      },
      r);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "zip entry inflates to more than 10 bytes");
  EXPECT_TRUE(failed.error().Is("cap"));
  EXPECT_EQ(r.events, (std::vector<std::string>{"<a>", "<b>"}));
}

}  // namespace
}  // namespace nuvra::xml
