// Structure of Word files read by both readers: links, list levels, headings
// of any language and level, strike-through, row grids, tracked moves,
// VML and unviewable pictures, package layouts and notes.
#include <gtest/gtest.h>

#include <fstream>

#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/docx/import_test_support.h"
#include "nuvra-shared/docx/importer.h"

namespace nuvra::docx {
namespace {

using namespace import_testing;
using workdoc::Block;

// Builds one relationship element. The type is only the last segment of the address, so
// "footnotes" ends up as ".../relationships/footnotes". The target goes in unescaped, so a caller
// has to write an ampersand as its XML entity, as the first hyperlink below does.
std::string Rel(const std::string& id, const std::string& type, const std::string& target, bool external = false) {
  return R"(<Relationship Id=")" + id + R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
         type + R"(" Target=")" + target + (external ? R"(" TargetMode="External"/>)" : R"("/>)");
}
// Takes relationship elements already joined into one string, so one part can mix types and
// external targets. The Rels helper of the test support writes image relationships only.
std::string RelsPart(const std::string& rels) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
         rels + "</Relationships>";
}
// The explicit std::string is needed because kNamespaces is a plain character pointer, and two
// pointers cannot be added.
std::string Styles(const std::string& styles) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><w:styles )") + kNamespaces + ">" + styles + "</w:styles>";
}
// The id and the name are separate arguments so that a test can make them disagree, such as id "4"
// with the name "heading 4". The inner markup follows the name and carries basedOn or paragraph
// properties.
std::string Style(const std::string& id, const std::string& name, const std::string& inner = "") {
  return R"(<w:style w:type="paragraph" w:styleId=")" + id + R"("><w:name w:val=")" + name + R"("/>)" + inner + "</w:style>";
}
std::string P(const std::string& props, const std::string& runs) { return "<w:p><w:pPr>" + props + "</w:pPr>" + runs + "</w:p>"; }
// The space attribute keeps leading and trailing blanks, which texts such as " y fin" rely on.
// Neither argument is escaped.
std::string R(const std::string& text, const std::string& props = "") {
  return "<w:r><w:rPr>" + props + "</w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
std::string PStyle(const std::string& id) { return R"(<w:pStyle w:val=")" + id + R"("/>)"; }
std::string Cell(const std::string& text, const std::string& props = "") {
  return "<w:tc><w:tcPr>" + props + "</w:tcPr><w:p>" + R(text) + "</w:p></w:tc>";
}

// A document part that also declares the VML prefixes.
std::string VMLBody(const std::string& inner) {
  std::string body = Body(inner);
  // The text "<w:document " is 12 characters long, so the insertion lands just after its space.
  // The inserted declarations end in a space of their own, which separates them from the
  // namespaces that follow. This depends on Body spelling the tag exactly so: if it were not
  // found, the position would wrap round and the text would land inside the XML declaration.
  return body.insert(body.find("<w:document ") + 12,
                     R"(xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" )");
}

// A stored ZIP archive laid out loosely, as some writers do: `gap` bytes
// between its entries, and local headers dated apart from the central
// directory. The central directory points at each entry where it is.
std::string GappedZip(const std::vector<std::pair<std::string, std::string>>& entries, size_t gap) {
  // Bitwise CRC-32 as ZIP requires it, starting from all ones and inverted at the end. When the
  // low bit is set, the subtraction gives a mask of all ones and the polynomial is applied;
  // otherwise the mask is zero and the step is only a shift.
  auto crc32 = [](const std::string& data) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : data) {
      c ^= ch;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  // Appends the low bytes of a value, least significant first, as ZIP stores its numbers: 0x21 in
  // two bytes becomes 21 00.
  auto le = [](std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string out, central;
  for (const auto& [name, data] : entries) {
    // The gap goes in before the offset is taken, so the offset names the local header and not the
    // padding. With a gap of 64, the first entry starts at 64.
    out.append(gap, '\0');
    uint32_t offset = static_cast<uint32_t>(out.size()), crc = crc32(data);
    // The 26 bytes that local and central headers have in common, in the same order. Both sizes
    // are equal because the data is stored uncompressed, and the last field says there is no extra
    // data. The date 0x21 is 1 January 1980, the earliest that ZIP can express.
    auto common = [&](std::string& s, int time) {
      le(s, 20, 2), le(s, 0, 2), le(s, 0, 2), le(s, time, 2), le(s, 0x21, 2);  // version, flags, stored, time, date
      le(s, crc, 4), le(s, data.size(), 4), le(s, data.size(), 4), le(s, name.size(), 2), le(s, 0, 2);
    };
    le(out, 0x04034b50, 4);
    // The local header gets time 1 and the central one time 0. This is the disagreement between
    // the two that a reader has to accept.
    common(out, 1);
    out += name + data;
    le(central, 0x02014b50, 4);
    // A central header has one more version field ahead of the shared ones, so it cannot be
    // written by the shared lambda alone.
    le(central, 20, 2);
    common(central, 0);
    // Comment length, disk number, internal and external attributes, all zero, then the offset of
    // the local header.
    le(central, 0, 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 4), le(central, offset, 4);
    central += name;
  }
  // Taken before the central directory is appended, since the end record must hold where the
  // directory begins.
  uint32_t start = static_cast<uint32_t>(out.size());
  out += central;
  // The end record: signature, two disk numbers, the entry count twice, the directory's size and
  // start, and an empty comment, 22 bytes in all.
  le(out, 0x06054b50, 4), le(out, 0, 2), le(out, 0, 2), le(out, entries.size(), 2), le(out, entries.size(), 2);
  le(out, central.size(), 4), le(out, start, 4), le(out, 0, 2);
  return out;
}

// The reader keeps a picture's bytes as they are; a PNG signature is enough.
const std::string kPNG = "\x89PNG\r\n\x1a\nfoto";

// One package and what both imports must make of it. The expected strings are compared whole, so a
// change in how Shape abbreviates blocks touches every case.
struct StructureCase {
  const char* item;
  std::vector<std::pair<std::string, std::string>> entries;  // the first is the document part
  std::string native;                                        // Shape of the native import
  std::string html;                                          // expected in the HTML import ("" when not checked)
};

std::vector<StructureCase> StructureCases() {
  // The first target holds an escaped ampersand: the native import must show it decoded, the HTML
  // import escaped again. The javascript target must lose its link while its text "malo" stays.
  // Cases 1 and 8 share this part.
  const std::string hyperlinkRels = RelsPart(Rel("rL1", "hyperlink", "https://example.com/a?b=1&amp;c=2", true) +
                                             Rel("rL2", "hyperlink", "javascript:alert(1)", true) +
                                             Rel("rL3", "hyperlink", "mailto:ana@example.com", true));
  // Number 5 points to abstract list 0, so a reader has to follow the reference and not use the
  // number directly. Levels 0 and 1 are decimal and level 2 is a bullet, which gives "li0.",
  // "li1." and "li2*".
  const std::string numbering = std::string(R"(<?xml version="1.0"?><w:numbering )") + kNamespaces + ">" +
      R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl>)"
      R"(<w:lvl w:ilvl="1"><w:numFmt w:val="decimal"/></w:lvl><w:lvl w:ilvl="2"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>)"
      R"(<w:num w:numId="5"><w:abstractNumId w:val="0"/></w:num></w:numbering>)";
  // Every item uses number 5, so a case built with it must also include the numbering part.
  auto item = [](const std::string& level, const std::string& text) {
    return P(R"(<w:numPr><w:ilvl w:val=")" + level + R"("/><w:numId w:val="5"/></w:numPr>)", R(text));
  };
  // Ids and names differ on purpose. "MiCapitulo" becomes a heading only through the style it is
  // based on, and "Esquema" only through its outline level, which counts from zero: 2 gives h3.
  // "heading 8" is expected as h6, the deepest level.
  const std::string headingStyles = Styles(
      Style("Ttulo1", "heading 1") + Style("Titre2", "Heading 2") + Style("4", "heading 4") +
      Style("Ttulo6", "heading 6") + Style("MiCapitulo", "Mi capítulo", R"(<w:basedOn w:val="Ttulo1"/>)") +
      Style("Esquema", "Esquema", R"(<w:pPr><w:outlineLvl w:val="2"/></w:pPr>)") + Style("Heading8", "heading 8") +
      Style("Normal", "Normal"));
  // Holds a separator and a note with id 9 that no text refers to; neither may appear among the
  // imported notes.
  const std::string footnotes = std::string(R"(<?xml version="1.0"?><w:footnotes )") + kNamespaces + ">" +
      R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
      R"(<w:footnote w:id="2"><w:p><w:r><w:footnoteRef/></w:r>)" + R(" Fuente: INEGI, ") + R("2020", "<w:i/>") +
      R"(</w:p></w:footnote><w:footnote w:id="9"><w:p>)" + R("sin referencia") + "</w:p></w:footnote></w:footnotes>";
  // Endnote ids are separate from footnote ids. Printed numbers follow the order of the
  // references, so footnote 2 becomes [1] and endnote 1 becomes [2].
  const std::string endnotes = std::string(R"(<?xml version="1.0"?><w:endnotes )") + kNamespaces + ">" +
      R"(<w:endnote w:id="1"><w:p><w:r><w:endnoteRef/></w:r>)" + R(" Al final.") + "</w:p></w:endnote></w:endnotes>";
  const std::string notesRels = RelsPart(Rel("rF", "footnotes", "footnotes.xml") + Rel("rE", "endnotes", "endnotes.xml"));

  // Some expected values are worked out from the markup. In case 5, one skipped column before the
  // cells becomes an empty cell "p:", and two after them become a single empty cell spanning both,
  // "p:*2". In case 7, 72pt by 0.5in is 96x48 at 96 pixels per inch, while the EMF pictures turn
  // into placeholder text taken from their title or description. In case 3, a paragraph's own
  // outline level 4 gives h5.
  return {
      {"1 links: relationships, anchors and fields, in accepted forms only",
       {{"word/document.xml",
         Body("<w:p>" + R("ver ") + R"(<w:hyperlink r:id="rL1">)" + R("sitio") + R("!", "<w:b/>") + "</w:hyperlink>" +
              R"(<w:hyperlink w:anchor="_Toc1">)" + R("índice") + "</w:hyperlink>" + R"(<w:hyperlink r:id="rL2">)" +
              R("malo") + "</w:hyperlink>" + R"(<w:hyperlink r:id="rL3">)" + R("correo") + "</w:hyperlink></w:p>" +
              "<w:p>" + R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> HYPERLINK "http://a.example/x" \o "pista" </w:instrText></w:r>)" +
              R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)" + R("campo") + R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)" +
              R(" y ") + R"(<w:fldSimple w:instr=" HYPERLINK \l &quot;marca&quot; ">)" + R("simple") + "</w:fldSimple></w:p>")},
        {"word/_rels/document.xml.rels", hyperlinkRels}},
       "p:ver sitio{link=https://example.com/a?b=1&c=2}!{bold,link=https://example.com/a?b=1&c=2}índice{link=#_Toc1}"
       "malocorreo{link=mailto:ana@example.com} / p:campo{link=http://a.example/x} y simple{link=#marca}",
       R"(<p>ver <a href="https://example.com/a?b=1&amp;c=2">sitio</a><a href="https://example.com/a?b=1&amp;c=2"><strong>!</strong></a>)"
       R"(<a href="#_Toc1">índice</a>malo<a href="mailto:ana@example.com">correo</a></p>)"
       R"(<p><a href="http://a.example/x">campo</a> y <a href="#marca">simple</a></p>)"},
      {"2 list levels",
       {{"word/document.xml", Body(item("0", "Pasiva") + item("1", "difusión") + item("2", "punto") + item("0", "Activa"))},
        {"word/numbering.xml", numbering}},
       "li0.:Pasiva / li1.:difusión / li2*:punto / li0.:Activa", ""},
      {"3 headings by style name, basedOn chain, outline level, levels 4-6",
       {{"word/document.xml",
         Body(P(PStyle("Ttulo1"), R("Título")) + P(PStyle("Titre2"), R("Titre")) + P(PStyle("4"), R("Cuatro")) +
              P(PStyle("Ttulo6"), R("Seis")) + P(PStyle("MiCapitulo"), R("Heredado")) + P(PStyle("Esquema"), R("Esquema")) +
              P(R"(<w:outlineLvl w:val="4"/>)", R("Propio")) + P(PStyle("Heading8"), R("Ocho")) +
              P(PStyle("Normal"), R("Cuerpo")))},
        {"word/styles.xml", headingStyles}},
       "h1:Título / h2:Titre / h4:Cuatro / h6:Seis / h1:Heredado / h3:Esquema / h5:Propio / h6:Ocho / p:Cuerpo",
       "<h1>Título</h1><h2>Titre</h2><h4>Cuatro</h4><h6>Seis</h6><h1>Heredado</h1><h3>Esquema</h3><h5>Propio</h5>"
       "<h6>Ocho</h6><p>Cuerpo</p>"},
      {"4 strike-through, single and double",
       {{"word/document.xml", Body("<w:p>" + R("a", "<w:strike/>") + R("b", "<w:dstrike/>") + R("c", R"(<w:strike w:val="0"/>)") + "</w:p>")}},
       "p:a{strike}b{strike}c", "<p><s>a</s><s>b</s>c</p>"},
      {"5 rows that skip grid columns before and after their cells",
       {{"word/document.xml",
         Body("<w:tbl><w:tr>" + Cell("A") + Cell("B") + Cell("C") + "</w:tr>" +
              R"(<w:tr><w:trPr><w:gridBefore w:val="1"/></w:trPr>)" + Cell("D") + Cell("E") + "</w:tr>" +
              R"(<w:tr><w:trPr><w:gridAfter w:val="2"/></w:trPr>)" + Cell("F") + "</w:tr></w:tbl>")}},
       "table:[p:A|p:B|p:C][p:|p:D|p:E][p:F|p:*2]", ""},
      {"6 a tracked move keeps only the moved-to text",
       {{"word/document.xml",
         Body(R"(<w:p><w:moveFromRangeStart w:id="1" w:name="m"/><w:moveFrom w:id="2" w:author="x">)" + R("movido ") +
              R"(</w:moveFrom><w:moveFromRangeEnd w:id="1"/>)" + R("fijo") + "</w:p><w:p>" +
              R"(<w:moveTo w:id="3" w:author="x">)" + R("movido") + "</w:moveTo></w:p>")}},
       "p:fijo / p:movido", "<p>fijo</p><p>movido</p>"},
      {"7 VML pictures, and pictures in formats that cannot be shown",
       {{"word/document.xml",
         VMLBody(R"(<w:p><w:r><w:pict><v:shape style="width:72pt;height:0.5in"><v:imagedata r:id="rP" o:title="Foto"/></v:shape></w:pict></w:r></w:p>)"
              R"(<w:p><w:r><w:object><v:shape style="width:10pt;height:10pt"><v:imagedata r:id="rE" o:title="Diagrama"/></v:shape></w:object></w:r></w:p>)"
              "<w:p>" + InlinePicture("rE", R"(<wp:docPr id="3" name="x" descr="Logo"/>)") + "</w:p>")},
        {"word/_rels/document.xml.rels", Rels({{"rP", "media/image1.png"}, {"rE", "media/image2.emf"}})},
        {"word/media/image1.png", kPNG},
        {"word/media/image2.emf", "EMF"}},
       "p:<img 96x48> / p:[imagen: Diagrama] / p:[imagen: Logo]",
       R"(<p><img src="data:image/png;base64,)" + base64::Encode(kPNG) + R"(" data-wrap="inline" /></p><p>[imagen: Diagrama]</p><p>[imagen: Logo]</p>)"},
      {"8 the main part named by the package relationships",
       {{"doc/main.xml", Body("<w:p>" + R("principal") + R"(<w:hyperlink r:id="rL1">)" + R("enlace") + "</w:hyperlink></w:p>")},
        {"_rels/.rels", RelsPart(Rel("rId1", "officeDocument", "/doc/main.xml"))},
        {"doc/_rels/main.xml.rels", hyperlinkRels}},
       "p:principalenlace{link=https://example.com/a?b=1&c=2}",
       R"(<p>principal<a href="https://example.com/a?b=1&amp;c=2">enlace</a></p>)"},
      {"9 footnotes and endnotes keep their text",
       {{"word/document.xml",
         Body("<w:p>" + R("Dato") + R"(<w:r><w:footnoteReference w:id="2"/></w:r>)" + R(" y fin") +
              R"(<w:r><w:endnoteReference w:id="1"/></w:r></w:p>)")},
        {"word/_rels/document.xml.rels", notesRels},
        {"word/footnotes.xml", footnotes},
        {"word/endnotes.xml", endnotes}},
       "p:Dato[1] y fin[2] / h1:Notas / p:[1] Fuente: INEGI, 2020{italic} / p:[2] Al final.", ""},
  };
}

TEST(WordStructure, EachItemSurvivesTheImport) {
  TempDir dir;
  // All cases reuse one path, so each package is read by both importers before the next is
  // written. The checks are EXPECT, so one failing case does not stop the others.
  for (const auto& c : StructureCases()) {
    SCOPED_TRACE(c.item);
    std::string path = dir / "caso.docx";
    WriteZip(path, c.entries);
    auto doc = Importer{}.ImportNative(path);
    // On failure the error message takes the place of the shape, so the mismatch shows the reason
    // and the empty result is not dereferenced.
    EXPECT_EQ(doc ? Shape(doc->blocks) : doc.error().Message(), c.native);
    // An empty string means the HTML is not compared, not that empty HTML is expected.
    if (c.html.empty()) continue;
    auto html = Importer{}.ImportHTML(path);
    EXPECT_EQ(html ? *html : html.error().Message(), c.html);
  }
}

TEST(WordStructure, AnArchiveLaidOutLooselyOpens) {
  TempDir dir;
  std::string path = dir / "huecos.docx";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the importer opens it. Binary mode keeps the bytes unchanged.
  std::ofstream(path, std::ios::binary) << GappedZip({{"word/document.xml", Body("<w:p>" + R("abierto") + "</w:p>")}}, 64);
  auto doc = Importer{}.ImportNative(path);
  // ASSERT stops the test here, because the next check dereferences the result.
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  EXPECT_EQ(Shape(doc->blocks), "p:abierto");
  auto html = Importer{}.ImportHTML(path);
  ASSERT_TRUE(html.has_value()) << html.error().Message();
  EXPECT_EQ(*html, "<p>abierto</p>");
}

}  // namespace
}  // namespace nuvra::docx
