/*
 * Rebuilds the JSON form of the compiled kinds table and compares it with kinds.json from the
 * source tree, so a change made on one side alone fails here. A second test runs sample paths
 * through the kind lookup and the two extension helpers.
 */
#include "internal/workdoc/kinds.h"

#include <gtest/gtest.h>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/testing/test_paths.h"

namespace nuvra::workdoc {
namespace {

std::string NamingName(Naming n) { return n == Naming::kTrimmed ? "trimmed" : "cleaned"; }

// With no default branch, a compiler that warns about unhandled enumerators points here when Opens
// gains a value.
std::string OpensName(Opens o) {
  switch (o) {
    case Opens::kDocument: return "document";
    case Opens::kNote: return "note";
    case Opens::kReader: return "reader";
    case Opens::kNothing: break;
  }
  return "";
}

template <size_t N>
json::Value Ids(const std::array<std::string_view, N>& ids) {
  json::Value out = json::Value::array();
  for (auto id : ids) out.push_back(std::string(id));
  return out;
}

// The page holds the same table; both sides are checked against this list.
TEST(DocumentKinds, TableIsTheSharedList) {
  auto text = fs::Local().ReadFile(std::string(NUVRA_SOURCE_DIR) + "/internal/workdoc/kinds.json");
  // Stops the test at once, since the next line dereferences the result.
  ASSERT_TRUE(text) << text.error().Message();
  auto list = json::Parse(*text);
  ASSERT_TRUE(list) << list.error().Message();

  json::Value kinds = json::Value::array();
  for (const auto& k : kKinds) {
    kinds.push_back({{"kind", k.id}, {"extension", k.extension}, {"filter", k.filter}, {"save", k.save},
                     {"export", k.exportTitle}, {"open", k.open}, {"import", k.import},
                     {"naming", NamingName(k.naming)}, {"untitled", k.untitled}, {"opens", OpensName(k.opens)},
                     {"handedOver", k.handedOver}});
  }
  EXPECT_EQ(kinds, (*list)["kinds"]);
  EXPECT_EQ(Ids(kDiagramFormats), (*list)["diagramFormats"]);
  json::Value openAny = {{"title", kOpenAnyTitle}, {"label", kOpenAnyLabel},
                         {"together", Ids(kOpenAnyTogether)}, {"each", Ids(kOpenAnyEach)}};
  EXPECT_EQ(openAny, (*list)["openAny"]);
}

TEST(DocumentKinds, PathsAndExtensions) {
  struct Case {
    std::string_view path;
    std::string_view kind;  // empty: none
    std::string_view withNative, forcedNative;
  };
  // texto.txt belongs to no kind, yet WithExtension leaves it alone because it already has an
  // extension, while ForceExtension swaps that for the native one. In "/d.x/plano" the dot is the
  // folder's, so the name counts as having no extension and both helpers append. An extension that
  // matches in another case keeps its spelling.
  for (const Case& c : std::initializer_list<Case>{
           {"/d/Informe.NUVRADOC", "native", "/d/Informe.NUVRADOC", "/d/Informe.NUVRADOC"},
           {"/d/carta.docx", "word", "/d/carta.docx", "/d/carta.nuvradoc"},
           {"notas.Md", "note", "notas.Md", "notas.nuvradoc"},
           {"/d.x/plano", "", "/d.x/plano.nuvradoc", "/d.x/plano.nuvradoc"},
           {"/d/texto.txt", "", "/d/texto.txt", "/d/texto.nuvradoc"},
       }) {
    const Kind* k = KindOfPath(c.path);
    EXPECT_EQ(k ? k->id : "", c.kind) << c.path;
    EXPECT_EQ(WithExtension(c.path, kNative), c.withNative) << c.path;
    EXPECT_EQ(ForceExtension(c.path, kNative), c.forcedNative) << c.path;
  }
}

}  // namespace
}  // namespace nuvra::workdoc
