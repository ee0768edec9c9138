/*
 * Sends long texts through the bridge's piecewise paths and checks that they come out whole.
 * Straddling builds texts with characters lying across piece edges, Sample puts them in a reply,
 * and Encode writes that reply for EncodeApart and EncodeLine, whose rejoined output is compared
 * with a plain Marshal of the document. The last two tests cover requests: texts put back in their
 * argument places, and a line parsed within its own buffer.
 */
#include "internal/bridge/long_text.h"

#include <gtest/gtest.h>

#include <limits>

#include <fmt/format.h>

#include "internal/bridge/registry.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::bridge {
namespace {

// A text of about `size` bytes with a character of two to four bytes over
// each piece edge, cut at each of its bytes in turn.
std::string Straddling(size_t size) {
  static const std::string_view kRunes[] = {"é", "€", "😀"};
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) {
    size_t edge = (text.size() / kPieceBytes + 1) * kPieceBytes;
    std::string_view rune = kRunes[(i / 3) % 3];
    // Starts the character 1, 2 or 3 bytes before the edge. On the first round the filler is
    // kPieceBytes - 1 long, so "é" has one byte on each side. Within 3 bytes of an edge there is
    // no filler, which also keeps the unsigned subtraction from wrapping.
    size_t before = edge - text.size() > 3 ? edge - text.size() - 1 - i % 3 : 0;
    // The filler stops at `size` but the character is added whole, so the result may be up to 4
    // bytes longer and stays valid UTF-8.
    text.append(std::min(before, size - text.size()), 'a');
    text.append(rune);
  }
  return text;
}

TEST(LongText, PiecesEndBetweenCharactersAndJoinWhole) {
  for (const std::string& text : {std::string(), std::string("corto"), std::string(kPieceBytes, 'x'),
                                  Straddling(3 * kPieceBytes + 5), Straddling(kPieceBytes * 10)}) {
    std::string joined;
    size_t count = 0;
    ForEachPiece(text, [&](std::string_view piece) {
      EXPECT_LE(piece.size(), kPieceBytes);
      // For the empty text this means that the callback must not run at all.
      EXPECT_FALSE(piece.empty());
      EXPECT_TRUE(text::ValidUTF8(piece)) << "piece " << count;
      joined += piece;
      ++count;
    });
    EXPECT_TRUE(joined == text) << text.size();
  }
}

// A reply holding a document (a JSON text) and a long note, as the
// document service answers them.
struct Answered {
  json::Value doc;
  std::string note;
  mutable int encodes = 0;
};
void Encode(json::Writer& w, const Answered& a) {
  w.BeginObject();
  w.Key("path");
  w.String("/tmp/informe.nuvradoc");
  w.Key("document");
  w.EncodedString(true, [&a](json::Writer& inner) {
    // Counted inside the callback, so a second pass over the document, such as one to measure it,
    // would show.
    ++a.encodes;
    inner.Write(a.doc);
  });
  w.Key("note");
  w.LongString(a.note);
  w.EndObject();
}

Answered Sample() {
  Answered a;
  a.doc = json::Value::object();
  json::Value blocks = json::Value::array();
  std::string straddling = Straddling(4 * kPieceBytes);
  // Block i holds the text from byte i * 97 on. The last starts at 39 * 97 = 3783, which must lie
  // within the text or substr throws.
  for (int i = 0; i < 40; ++i)
    blocks.push_back({{"id", fmt::format("b{}", i)}, {"text", straddling.substr(static_cast<size_t>(i) * 97) + "\"<&>\n"}});
  a.doc["blocks"] = std::move(blocks);
  // A lone 0xff byte is not UTF-8, so the tests expect ToValidUTF8(note) back, not the note
  // itself.
  a.note = Straddling(3 * kPieceBytes) + "\xff";
  return a;
}

TEST(LongText, AWindowReplyIsEncodedOnceWithItsTextsApart) {
  Answered a = Sample();
  auto pieces = EncodeApart([&a](json::Writer& w) { Encode(w, a); });
  ASSERT_TRUE(pieces.has_value()) << pieces.error().Message();
  EXPECT_EQ(a.encodes, 1);
  std::string text;
  for (const auto& piece : pieces->text) text += piece;
  // The long texts leave empty strings in their places; each follows in `apart` under its key, in
  // the order written.
  EXPECT_EQ(text, R"({"path":"/tmp/informe.nuvradoc","document":"","note":""})");
  ASSERT_EQ(pieces->apart.size(), size_t{2});
  EXPECT_EQ(pieces->apart[0].first, "document");
  EXPECT_GT(pieces->apart[0].second.size(), size_t{1});
  std::string document;
  for (const auto& piece : pieces->apart[0].second) {
    EXPECT_TRUE(text::ValidUTF8(piece));
    document += piece;
  }
  EXPECT_TRUE(document == *json::Marshal(a.doc, true));
  EXPECT_EQ(pieces->apart[1].first, "note");
  std::string note;
  for (const auto& piece : pieces->apart[1].second) note += piece;
  EXPECT_TRUE(note == text::ToValidUTF8(a.note));
}

TEST(LongText, AStdioLineIsEncodedOnceWithItsTextsEscaped) {
  Answered a = Sample();
  std::string line;
  size_t piecesBeforeLast = 0, pieces = 0;
  EncodeLine(
      "7", [&a](json::Writer& w) { Encode(w, a); }, [&](std::string&& piece) { line += piece, ++pieces; },
      size_t{16} << 10, [&] { piecesBeforeLast = pieces; });
  EXPECT_EQ(a.encodes, 1);
  EXPECT_GT(piecesBeforeLast, size_t{2});
  // The last callback noted how many pieces had gone out when it ran; exactly one more must
  // follow.
  EXPECT_EQ(pieces, piecesBeforeLast + 1);
  ASSERT_TRUE(text::HasSuffix(line, "}\n"));
  auto read = json::Parse(line);
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  EXPECT_EQ((*read)["id"], 7);
  const json::Value& result = (*read)["result"];
  EXPECT_EQ(result["document"], *json::Marshal(a.doc, true));
  EXPECT_EQ(result["note"], text::ToValidUTF8(a.note));
}

TEST(LongText, AFailedEncodeIsAnErrorNotAHalfReply) {
  Answered a = Sample();
  // The last of the 40 blocks, so the failure comes when much of the reply has already been
  // encoded.
  a.doc["blocks"][39]["size"] = std::numeric_limits<double>::quiet_NaN();
  auto pieces = EncodeApart([&a](json::Writer& w) { Encode(w, a); });
  ASSERT_FALSE(pieces.has_value());
  EXPECT_EQ(pieces.error().Message(), "json: unsupported value: NaN");
  EXPECT_FALSE(json::CheckEncodes([&a](json::Writer& w) { Encode(w, a); }));
  a.doc["blocks"][39]["size"] = 1.5;
  EXPECT_TRUE(json::CheckEncodes([&a](json::Writer& w) { Encode(w, a); }));
}

TEST(LongText, ArgumentsThatCrossedApartTakeTheirPlaces) {
  struct Case {
    std::string args;
    std::vector<uint32_t> indexes;
    bool placed;
  };
  const Case cases[] = {
      {R"(["/a.nuvradoc", "", 3, ""])", {1, 3}, true},
      {R"([""])", {}, true},
      {R"(["x"])", {0}, false},   // no place kept there
      {R"([""])", {1}, false},    // past the arguments
      {R"({"0": ""})", {0}, false},
  };
  for (const auto& c : cases) {
    json::Value args = *json::Parse(c.args);
    std::vector<std::pair<uint32_t, std::string>> apart;
    // Lengths differ by index, kPieceBytes + 1 bytes for 1 and kPieceBytes + 5 for 3, so swapped
    // texts would be noticed.
    for (uint32_t i : c.indexes) apart.emplace_back(i, Straddling(kPieceBytes + i));
    EXPECT_EQ(PlaceApart(args, apart), c.placed) << c.args;
    if (!c.placed) continue;
    for (uint32_t i : c.indexes) EXPECT_EQ(args[i], Straddling(kPieceBytes + i)) << c.args;
  }
}

// Read over itself, a request line is the request read as any other.
TEST(LongText, ALongRequestLineReadOverItselfReadsAsAnyLine) {
  const std::string doc = *json::Marshal(*json::Parse(R"({"blocks":[{"text":"comillas \" barra \\ <y> é 😀"}]})"), true);
  std::string quotedDoc, quotedLong;
  json::AppendQuoted(quotedDoc, doc + Straddling(2 * kPieceBytes));
  json::AppendQuoted(quotedLong, Straddling(kPieceBytes) + "\n\u2028");
  // Beside plain requests: a repeated "args" key, a stray 0xff byte with a surrogate pair and a
  // lone surrogate, a root that is no object, and an unclosed string. Both parsers must agree on
  // each, down to the error text.
  const std::string lines[] = {
      R"({"id":3,"method":12345,"args":["/tmp/a.nuvradoc",)" + quotedDoc + "]}",
      R"({"id":4,"method":1,"args":["corto",)" + quotedLong + "," + quotedDoc + R"(,{"k":"v"},7]})",
      R"({"id":5,"args":["uno"],"args":["dos",)" + quotedDoc + "]}",
      R"({"id":6,"method":1,"args":[")" + std::string("\xff") + R"(\u00e9\ud83d\ude00 \ud800 fin",)" + quotedDoc + "]}",
      "[1,2]",
      R"({"id":7,"args":["sin cerrar")",
  };
  for (const std::string& line : lines) {
    auto want = ParseRequest(line);
    std::string over = line;
    auto got = ParseRequestOver(over);
    ASSERT_EQ(got.has_value(), want.has_value()) << line.substr(0, 80);
    if (!want) {
      EXPECT_EQ(got.error().Message(), want.error().Message());
      continue;
    }
    EXPECT_TRUE(*got == *want) << line.substr(0, 80);
  }
}

}  // namespace
}  // namespace nuvra::bridge
