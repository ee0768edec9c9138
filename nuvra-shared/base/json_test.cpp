/*
 * Exercises the JSON writer and reader of json.h with GoogleTest, mostly by comparing exact bytes
 * and by reading back what was written. Rec, Inner and Tagged supply the typed objects, and their
 * JsonFields lists drive both Marshal and Unmarshal. The writing tests check escapes, numbers,
 * omission, indentation and strings that carry a whole encoded document, plain, streamed to a sink
 * or kept apart. The reading tests check key matching, ranges, escapes and errors, then compare
 * reading that consumes its input with reading that leaves it whole. The tests share no state, so
 * they can run in any order.
 */
#include "nuvra-shared/base/json.h"

#include "nuvra-shared/base/text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nuvra::json {
namespace {

struct Inner {
  int64_t n = 0;
  // S is deduced, so one field list works on a const object being written as well as on a mutable
  // one being filled.
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("n", s.n);
  }
  bool operator==(const Inner&) const = default;
};

struct Rec {
  std::string title;
  int64_t count = 0;
  double ratio = 0;
  bool flag = false;
  std::optional<bool> maybe;
  std::vector<std::string> list;
  // Listed without kOmitEmpty, so an empty vector still appears in the output, as null rather than
  // [].
  std::vector<int64_t> always;
  std::map<std::string, Value> extra;
  Inner inner;
  std::optional<Inner> ref;
  // The order of the v calls is the order of members in the output, and the expected texts below
  // depend on it.
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("title", s.title);
    v("count", s.count, kOmitEmpty);
    v("ratio", s.ratio, kOmitEmpty);
    v("flag", s.flag, kOmitEmpty);
    v("maybe", s.maybe, kOmitEmpty);
    v("list", s.list, kOmitEmpty);
    v("always", s.always);
    v("extra", s.extra, kOmitEmpty);
    // kOmitEmpty does not drop a plain struct whose members are zero: a default Rec still writes
    // "inner":{"n":0}. The optional ref below is dropped when it holds nothing.
    v("inner", s.inner, kOmitEmpty);
    v("ref", s.ref, kOmitEmpty);
  }
  // Lets the long-array test compare whole vectors of Rec, nested values included.
  bool operator==(const Rec&) const = default;
};

TEST(JsonWrite, StringEscapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"q\"\\", R"("q\"\\")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"\u2028x\u2029", R"("\u2028x\u2029")"},
      {"bad\xff\xfe end", R"("bad\ufffd\ufffd end")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},
      {"ñandú €𝄞", "\"ñandú €𝄞\""},
      {"é\"ñ\xc3(\xc3", R"("é\"ñ\ufffd(\ufffd")"},
      {"\xc0\x80\xc1\xbf\xdf\xbf", "\"\\ufffd\\ufffd\\ufffd\\ufffd\xdf\xbf\""},
      {"\x7f", "\"\x7f\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendQuoted(out, c.in);
    EXPECT_EQ(out, c.want) << c.in;
    // QuotedSize counts the surrounding quotes too: the single byte 7f needs no escape and
    // measures 3.
    EXPECT_EQ(QuotedSize(c.in), out.size()) << c.in;
  }
  // The scans take many bytes at a time: every escape must be found in any
  // lane and in the short tail, in short strings and in measured long ones,
  // and read back to the same text.
  for (size_t length : {size_t{1}, size_t{7}, size_t{17}, size_t{40}, size_t{9000}}) {
    for (const auto& c : cases) {
      // Short lengths try every offset. Length 9000 steps by 997, giving ten offsets from 0 to
      // 8973, which keeps the run short while still varying the position within a block.
      for (size_t at = 0; at <= length; at += length > 100 ? 997 : 1) {
        std::string in = std::string(at, 'a') + c.in + std::string(length - at, 'z');
        // Starting with a byte already in place shows that AppendQuoted appends rather than
        // overwrites. That byte explains the + 1 on the measured size and the substr(1) before
        // reading back.
        std::string out = "x";
        AppendQuoted(out, in);
        // Drops the quotes around the expected form, so the padding can go inside them.
        std::string body = c.want.substr(1, c.want.size() - 2);
        ASSERT_EQ(out, "x\"" + std::string(at, 'a') + body + std::string(length - at, 'z') + "\"")
            << c.in << " at " << at << " of " << length;
        ASSERT_EQ(QuotedSize(in) + 1, out.size());
        auto back = Unmarshal<std::string>(out.substr(1));
        ASSERT_TRUE(back.has_value());
        // Invalid bytes come back as U+FFFD, so equality with the input holds just for valid
        // UTF-8.
        if (text::ValidUTF8(in)) {
          EXPECT_EQ(*back, in);
        }
      }
    }
  }
}

// Long texts are written in pieces and long strings get their room up front;
// neither may change a byte of what is written or read back.
TEST(JsonWrite, LongTextsAsWrittenWhole) {
  std::string escaped;
  for (int i = 0; escaped.size() < (size_t{3} << 20); ++i)
    escaped += "{\"k\": \"v<" + std::to_string(i) + ">\"}\n\tñ\xff\u2028";
  Value doc = Value::object();
  doc["text"] = escaped;
  Value list = Value::array();
  for (int i = 0; i < 120000; ++i) list.push_back(Value{{"id", "b" + std::to_string(i)}, {"n", i}});
  doc["blocks"] = std::move(list);
  for (bool indent : {false, true}) {
    // Using a Writer directly gives the reference text that Marshal must match for the same
    // indent.
    Writer whole(indent);
    whole.Write(doc);
    auto text = Marshal(doc, indent);
    ASSERT_TRUE(text.has_value());
    // Guards the test itself: a smaller document might no longer reach the handling meant for long
    // texts.
    ASSERT_GT(text->size(), size_t{8} << 20);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of text, which
    // EXPECT_EQ would do.
    EXPECT_TRUE(*text == whole.Out()) << "indent " << indent;
    auto back = Parse(*text);
    ASSERT_TRUE(back.has_value()) << back.error().Message();
    EXPECT_EQ((*back)["blocks"], doc["blocks"]);
    // The source holds ff bytes, which writing replaces, so the expected value is the source after
    // its own round trip, not the source itself.
    EXPECT_EQ((*back)["text"], *Parse(*Marshal(escaped)));
  }
  // A text written as a string value while it is encoded, in many pieces,
  // is that text quoted.
  for (bool indent : {false, true}) {
    Writer w;
    w.BeginArray();
    // The flag sets the layout of the embedded text. The outer writer stays compact, as the
    // expected text shows with no space after its comma.
    w.EncodedString(indent, [&](Writer& inner) { inner.Write(doc); });
    // A further element shows that the outer array carries on properly after the embedded string,
    // with its comma in place.
    w.String("después");
    w.EndArray();
    std::string want = "[";
    AppendQuoted(want, *Marshal(doc, indent));
    want += ",\"después\"]";
    EXPECT_TRUE(w.Out() == want) << "indent " << indent;
  }
  // A document sent as one string (escapes all through it) reads back whole.
  std::string inner = *Marshal(doc, true);
  auto again = Unmarshal<std::string>(*Marshal(inner));
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(*again == inner);
}

// Handed to a sink as it is written, escaped twice over: every kind of
// escape, in keys and values, short strings and long ones, characters of
// two to four bytes at every place a step may end, and a text carried as a
// string inside it (escaped three times).
TEST(JsonWrite, EncodedStringStreamed) {
  Value doc = Value::array();
  std::string text;
  // Three rounds add 3, 4 and 5 bytes: a character of two, three or four bytes, each followed by
  // something that needs an escape. The 12-byte cycle drifts against block sizes that are powers
  // of two.
  for (int i = 0; i < 40000; ++i) text += i % 3 == 0 ? "\xc3\xb1\"" : i % 3 == 1 ? "\xe2\x82\xac\\" : "\xf0\x9f\x98\x80<";
  // Dropping 0 to 7 leading bytes shifts the alignment. Some cuts fall inside a character:
  // substr(1) starts with the stray byte b1, so replacement is exercised as well.
  for (int i = 0; i < 8; ++i) doc.push_back(text.substr(i));
  Value odd = Value::object();
  // The NUL is appended as a separate string because building a std::string from a literal stops
  // at the first NUL.
  odd["cla\"ve\\ <&>\n"] = std::string("comillas \" barra \\ fin\u2028 \x01 \xff l\xc3\xadnea\nnueva\ttab") + std::string(1, '\0');
  odd[std::string(1, '\x1f')] = 1.5;
  doc.push_back(odd);
  // A long run without escapes, then several at once. The last byte, c3, opens a two-byte
  // character that has no second byte.
  doc.push_back(std::string(70000, 'a') + "\"\\\n\xff\xc3");
  auto write = [&](Writer& w, bool indent) {
    w.BeginArray();
    w.Write(doc);
    // The inner text takes the opposite layout to the text around it, so a layout flag leaking
    // between the nested writers would change the bytes.
    w.EncodedString(!indent, [&](Writer& deeper) { deeper.Write(odd); });
    w.EndArray();
  };
  for (bool indent : {false, true}) {
    std::string passed;
    Writer w;
    // Set up before anything is written, so that the whole output, from its opening quote, passes
    // through the sink.
    w.StreamTo([&](std::string&& piece) { passed += piece; }, size_t{256} << 10);
    w.EncodedString(indent, [&](Writer& inner) { write(inner, indent); });
    // Output still held by the writer has to reach the sink before passed is compared.
    w.Flush();
    // Builds the expected bytes the long way: write the text unquoted in full, then quote it in
    // one call.
    Writer plain(indent);
    write(plain, indent);
    std::string want;
    AppendQuoted(want, plain.Out());
    EXPECT_TRUE(passed == want) << "indent " << indent;
    auto back = Unmarshal<std::string>(passed);
    ASSERT_TRUE(back.has_value());
    auto value = Parse(*back);
    ASSERT_TRUE(value.has_value());
    // Element 0 is doc and element 1 the nested string. As doc contains bad bytes, it is compared
    // with its own round trip.
    EXPECT_EQ((*value)[0], *Parse(*Marshal(doc)));
  }
}

// A text written as a string value is encoded once, whatever the writer
// does with it; a number it cannot carry fails the writer.
TEST(JsonWrite, EncodedStringEncodesOnce) {
  enum Mode { kPlain, kStreamed, kKept };
  for (Mode mode : {kPlain, kStreamed, kKept}) {
    for (bool fails : {false, true}) {
      // Counts calls of the callback. Encoding once to measure and again to write would give 2,
      // and would break callbacks with side effects like this one.
      int runs = 0;
      std::string streamed, kept;
      Writer w;
      if (mode == kStreamed) w.StreamTo([&](std::string&& piece) { streamed += piece; }, 4096);
      if (mode == kKept) w.KeepEncodedStrings([&](std::string_view, std::string&& piece) { kept += piece; });
      w.BeginObject();
      w.Key("document");
      w.EncodedString(true, [&](Writer& inner) {
        ++runs;
        inner.BeginArray();
        for (int i = 0; i < 5000; ++i) inner.String("línea \"" + std::to_string(i) + "\"");
        // The NaN comes after 5000 strings, so the failure arises late, when much of the text has
        // already been produced.
        inner.Double(fails ? std::nan("") : 0.5);
        inner.EndArray();
      });
      w.EndObject();
      w.Flush();
      EXPECT_EQ(runs, 1) << mode;
      EXPECT_EQ(w.Failed(), fails) << mode;
      // After a failure the output is not examined; the run count and Failed() are all that is
      // checked.
      if (fails) continue;
      std::string text = mode == kStreamed ? streamed : w.Out();
      auto read = Parse(text);
      ASSERT_TRUE(read.has_value()) << mode;
      // In kKept mode the main output holds just an empty string for this member, and the sink has
      // the raw document, ready to parse. In the other modes the document is first unquoted as a
      // string value.
      auto document = Parse(mode == kKept ? kept : (*read)["document"].get<std::string>());
      ASSERT_TRUE(document.has_value()) << mode;
      // 5000 strings plus the closing 0.5 make 5001 elements, so index 4999 is the last string.
      EXPECT_EQ((*document).size(), size_t{5001}) << mode;
      EXPECT_EQ((*document)[4999], "línea \"4999\"") << mode;
    }
  }
}

// Kept apart, a member's string is its text unescaped, in pieces; the same
// call nested deeper is written as any string.
TEST(JsonWrite, EncodedStringKeptApart) {
  Value doc = Value::object();
  doc["text"] = std::string("comillas \" barra \\ fin\u2028 <y> & \x01 \xff") + std::string(1, '\0');
  Value list = Value::array();
  for (int i = 0; i < 60000; ++i) list.push_back(Value{{"id", "b" + std::to_string(i)}});
  doc["blocks"] = std::move(list);
  std::map<std::string, std::string> kept;
  size_t pieces = 0;
  Writer w;
  w.KeepEncodedStrings([&](std::string_view k, std::string&& piece) {
    // One member may arrive in several pieces, so they are appended under its key in the order
    // received.
    kept[std::string(k)] += piece;
    ++pieces;
  });
  w.BeginObject();
  w.Key("path");
  w.String("a.nuvradoc");
  w.Key("document");
  w.EncodedString(true, [&](Writer& inner) { inner.Write(doc); });
  w.Key("note");
  // LongString directly under an object key goes to the sink, as EncodedString does, while String,
  // used for "path", stays in the output.
  w.LongString("nota \xff \"fin\"");
  w.Key("nested");
  w.BeginArray();
  w.EncodedString(false, [&](Writer& inner) { inner.Write(Value::array({1})); });
  w.LongString("\xff");
  w.EndArray();
  w.EndObject();
  EXPECT_EQ(w.Out(), R"({"path":"a.nuvradoc","document":"","note":"","nested":["[1]","\ufffd"]})");
  // Two members are kept, so more than two pieces proves that at least one of them arrived split.
  EXPECT_GT(pieces, size_t{2});
  ASSERT_EQ(kept.size(), size_t{2});
  EXPECT_TRUE(kept["document"] == *Marshal(doc, true));
  // Kept text has bare quotes, and the bad byte becomes the three raw bytes of U+FFFD instead of
  // an escape.
  EXPECT_EQ(kept["note"], "nota \xef\xbf\xbd \"fin\"");
}

TEST(JsonWrite, FloatForm) {
  // Pins where the notation changes: 1e-6 and 1e20 are spelled out in digits, while 9.9e-7 and
  // 1e21 use an exponent. Negative exponents carry no leading zero, and large ones have a plus
  // sign.
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {0, "0"},          {72, "72"},          {7.2, "7.2"},         {-0.5, "-0.5"},      {0.1 + 0.2, "0.30000000000000004"},
      {1e-6, "0.000001"}, {9.9e-7, "9.9e-7"}, {1e20, "100000000000000000000"}, {1e21, "1e+21"},
      {1.5e-10, "1.5e-10"}, {123456789.125, "123456789.125"},
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(AppendDouble(out, c.in));
    EXPECT_EQ(out, c.want);
  }
  std::string out;
  EXPECT_FALSE(AppendDouble(out, std::nan("")));
  Rec r;
  // Infinity is not zero, so kOmitEmpty does not hide it, and one such field makes the whole
  // Marshal fail.
  r.ratio = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(Marshal(r).has_value());
}

TEST(JsonWrite, FieldOrderOmitEmptyAndSortedMaps) {
  Rec r;
  r.title = "t";
  EXPECT_EQ(*Marshal(r), R"({"title":"t","always":null,"inner":{"n":0}})");
  // An optional counts as empty when it holds no value, so a held false is written. The plain bool
  // flag is dropped when false.
  r.maybe = false;
  r.always = {1};
  r.extra["b"] = 1;
  // Keys come out in byte order at both levels: "a" before "z" although parsed the other way
  // round, and "B" before "b" because capitals have lower codes.
  r.extra["B"] = Value::parse(R"({"z":1,"a":[true,null,1.5]})");
  r.ref = Inner{2};
  EXPECT_EQ(*Marshal(r),
            R"({"title":"t","maybe":false,"always":[1],"extra":{"B":{"a":[true,null,1.5],"z":1},"b":1},)"
            R"("inner":{"n":0},"ref":{"n":2}})");
}

TEST(JsonWrite, Indent) {
  Rec r;
  r.title = "t";
  r.always = {1, 2};
  // The map has an entry, so extra is kept, and the empty object inside it prints as {} on one
  // line.
  r.extra["e"] = Value::object();
  EXPECT_EQ(*Marshal(r, true),
            "{\n  \"title\": \"t\",\n  \"always\": [\n    1,\n    2\n  ],\n  \"extra\": {\n    \"e\": {}\n  },\n"
            "  \"inner\": {\n    \"n\": 0\n  }\n}");
}

TEST(JsonWrite, IndentStopsGrowingWithDepth) {
  Value deep = "x";
  // At two spaces per level, 900 levels would indent the innermost line by about 1800 spaces. The
  // limit of 140 below holds only if indentation stops growing.
  for (int i = 0; i < 900; ++i) deep = Value::array({deep});
  auto text = Marshal(deep, true);
  ASSERT_TRUE(text.has_value());
  size_t longest = 0;
  for (auto line : nuvra::text::Split(*text, "\n")) longest = std::max(longest, line.size());
  EXPECT_LE(longest, 140u);
  // Capped indentation must remain mere whitespace: the text still reads back to the same 900
  // levels.
  EXPECT_EQ(Parse(*text).value(), deep);
}

TEST(JsonRead, KeyCaseUnknownKeysNullAndRepeats) {
  auto r = Unmarshal<Rec>(R"({"TITLE":"x","Count":3,"unknown":{"deep":[1]},"list":null,"maybe":false,"ref":null,
                              "inner":{"N":4},"count":5})");
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->title, "x");
  EXPECT_EQ(r->count, 5);  // the exact spelling wins over another letter case
  EXPECT_EQ(r->maybe, std::optional<bool>(false));
  EXPECT_FALSE(r->ref.has_value());
  EXPECT_EQ(r->inner.n, 4);
  // With the same spelling twice, the later value replaces the earlier one.
  auto dup = Unmarshal<Rec>(R"({"title":"a","title":"b"})");
  ASSERT_TRUE(dup.has_value());
  EXPECT_EQ(dup->title, "b");
}

TEST(JsonRead, IntegersRefuseFractionsAndRange) {
  // Acceptance depends on how the number is spelled, not just its value: 2.0 and 1e3 are whole yet
  // refused. Both ends of int64 are accepted, one past the top is refused instead of wrapping, and
  // a quoted "7" is not converted.
  struct Case {
    const char* in;
    bool ok;
    int64_t want;
  } cases[] = {
      {R"({"count":7})", true, 7},
      {R"({"count":-9223372036854775808})", true, INT64_MIN},
      {R"({"count":9223372036854775807})", true, INT64_MAX},
      {R"({"count":9223372036854775808})", false, 0},
      {R"({"count":1.5})", false, 0},
      {R"({"count":2.0})", false, 0},
      {R"({"count":1e3})", false, 0},
      {R"({"count":"7"})", false, 0},
  };
  for (const auto& c : cases) {
    auto r = Unmarshal<Rec>(c.in);
    EXPECT_EQ(r.has_value(), c.ok) << c.in;
    if (r && c.ok) {
      EXPECT_EQ(r->count, c.want);
    }
  }
  auto r = Unmarshal<Rec>(R"({"inner":{"n":1.5}})");
  ASSERT_FALSE(r.has_value());
  // The message gives the dotted path to the nested member along with the number as it was
  // spelled.
  EXPECT_EQ(r.error().Message(), "inner.n: cannot unmarshal number 1.5 into a value of type integer");
}

TEST(JsonRead, GenericValuesKeepExactIntegersAndFixUTF8) {
  // 9007199254740993 is 2^53 + 1, which a double would round to ...992, and 18446744073709551615
  // is beyond int64. Both must therefore be held as integers of the right kind.
  std::string in = "{\"title\":\"a\xff\",\"extra\":{\"big\":9007199254740993,\"u\":18446744073709551615,\"f\":0.1}}";
  auto r = Unmarshal<Rec>(in);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->title, "a\uFFFD");
  EXPECT_EQ(*Marshal(r->extra), R"({"big":9007199254740993,"f":0.1,"u":18446744073709551615})");
}

TEST(JsonRoundTrip, WriteAfterReadIsStable) {
  // Covers signed zeros, the two switches of notation, the smallest subnormal, and integers one
  // step outside the int64 and uint64 ranges.
  const char* numbers[] = {"-0", "-0.0", "-0e3", "0.0", "1e20", "1e21", "-9223372036854775809",
                           "18446744073709551616", "0.30000000000000004", "9.9e-7", "-5e-324"};
  for (const char* n : numbers) {
    auto first = Parse(n);
    ASSERT_TRUE(first.has_value()) << n;
    std::string once = *Marshal(*first);
    // Stability is judged against the first written form, not the source, since a spelling such as
    // -0e3 need not survive the first write.
    EXPECT_EQ(*Marshal(*Parse(once)), once) << n;
    // The same numbers through a double field marked kOmitEmpty: whether or not a zero is dropped,
    // a second round must give the same text.
    auto typed = Unmarshal<Rec>(std::string("{\"ratio\":") + n + "}");
    ASSERT_TRUE(typed.has_value()) << n;
    std::string typedOnce = *Marshal(*typed);
    EXPECT_EQ(*Marshal(*Unmarshal<Rec>(typedOnce)), typedOnce) << n;
  }
}

TEST(JsonRead, StringEscapesDecodeInPlace) {
  struct Case {
    std::string in;
    std::optional<std::string> want;  // nullopt: refused
  };
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("a\"b\\c\/d\b\f\n\r\t")", "a\"b\\c/d\b\f\n\r\t"},
      {R"("\u00e9\u20ac\ud83d\ude00x")", "\u00e9\u20ac\U0001F600x"},
      {R"("\ud83dx")", "\uFFFDx"},
      {R"("\ud83d\u0041")", "\uFFFDA"},
      {R"("\ude00")", "\uFFFD"},
      {"\"pre\\n\xff\"", "pre\n\uFFFD"},
      {R"("ab\q")", std::nullopt},
      {R"("ab\u12")", std::nullopt},
      {"\"ab\\n\x01\"", std::nullopt},
      {R"("ab\n)", std::nullopt},
      {R"("ab\)", std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = Unmarshal<std::string>(c.in);
    ASSERT_EQ(r.has_value(), c.want.has_value()) << c.in;
    if (c.want) {
      EXPECT_EQ(*r, *c.want) << c.in;
    }
  }
  // A document sent as a string: dense with escapes, long, multi-byte text.
  std::string doc;
  for (int i = 0; i < 20000; ++i) doc += "{\"k\":\"v\\\\" + std::to_string(i) + "\",\"t\":\"ñ\u20ac\"}\n\t";
  std::string sent = *Marshal(doc);
  ASSERT_GT(sent.size(), doc.size());
  auto back = Unmarshal<std::string>(sent);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, doc);
}

// Reading text that is handed back as it is read must give what reading it
// whole gives, value or error, wherever the awkward part falls against the
// pages handed back.
TEST(JsonRead, TakingReadsAsReadingWhole) {
  std::string deep = std::string(500, '[') + "1" + std::string(500, ']');
  std::string tooDeep = std::string(20000, '[') + std::string(20000, ']');
  std::string huge(3 << 20, 'x');
  // Overwrites two characters with a \n escape every 4099 bytes. Since that is 3 more than 4096,
  // the escapes drift across page boundaries instead of falling at the same place in each page.
  for (size_t i = 0; i < huge.size(); i += 4099) huge[i] = '\\', huge[i + 1] = 'n';
  // Carries its own quotes, unlike huge, so the member list adds none around it.
  std::string hugeRaw = "\"" + std::string(2 << 20, 'y') + "\u2028\"";
  const std::string members[] = {
      R"("title":"a\"b\\c\u2028\u2029\ud83d\ude00\ud800x\u003c&")",
      "\"title\":\"raw \u2028 and \u2029 and \xff\xfe bytes\"",
      "\"TITLE\":\"letter case\",\"title\":\"repeat wins\",\"unknown\":{\"x\":[1,2]}",
      "\"extra\":{\"deep\":" + deep + ",\"n\":[-0,1e-7,1.5e300,9223372036854775807,18446744073709551615]}",
      "\"extra\":{\"deep\":" + tooDeep + "}",
      "\"count\":9223372036854775807,\"ratio\":-5e-324",
      "\"count\":1.5",
      "\"count\":1e400",
      "\"ratio\":1e400",
      "\"title\":\"" + huge + "\"",
      "\"title\":" + hugeRaw,
      "\"list\":[\"" + huge + "\",\"after\"],\"inner\":{\"n\":7}",
      "\"title\":\"cut short \\u12",
      "\"title\":\"bad escape \\q\"",
      "\"title\":\"ctl \x01\"",
      "\"count\":}",
  };
  // Before each member: a megabyte or three already read, so pages go back
  // before, inside and after it.
  const size_t fills[] = {0, 1 << 20, (3 << 20) + 17};
  for (const std::string& member : members) {
    for (size_t fill : fills) {
      std::string text = "{\"always\":[],\"ref\":{\"n\":1},\"maybe\":true,\"extra\":{\"pad\":\"" +
                         std::string(fill, 'p') + "\"}," + member + "}";
      // Each text is read complete, with a stray x after it, and without its final brace, so
      // errors found at the very end are compared too.
      for (const std::string& whole : {text, text + " x", text.substr(0, text.size() - 1)}) {
        Rec read, taken;
        Status wantStatus = UnmarshalInto(whole, read);
        // UnmarshalTaking consumes its argument, so it gets a copy.
        std::string given = whole;
        Status gotStatus = UnmarshalTaking(std::move(given), taken);
        std::string label = member.substr(0, 60) + " after " + std::to_string(fill);
        ASSERT_EQ(static_cast<bool>(gotStatus), static_cast<bool>(wantStatus)) << label;
        // The input is emptied on failure as well as on success, so a caller cannot fall back on
        // it after an error.
        EXPECT_TRUE(given.empty()) << label;
        if (!wantStatus) {
          // Errors must match word for word, even when the text before the fault has already been
          // handed back.
          EXPECT_EQ(gotStatus.error().Message(), wantStatus.error().Message()) << label;
          continue;
        }
        EXPECT_EQ(*Marshal(taken), *Marshal(read)) << label;
      }
    }
  }
}

TEST(JsonRead, TakingHandsBackThePagesRead) {
  // Private memory handed back reads as zeros: the text behind the cursor
  // is gone while the value is still being read.
  std::string text = "[\"" + std::string(8 << 20, 'a') + "\",\"" + std::string(8 << 20, 'b') + "\"]";
  Reader r(text);
  // From here on the reader may wipe text it has passed, so results have to be copied out, as
  // ReadString does into first and second.
  r.DropBehind();
  ASSERT_TRUE(r.BeginArray());
  std::string first, second;
  ASSERT_TRUE(*r.NextElement());
  ASSERT_TRUE(r.ReadString(first));
  EXPECT_EQ(first, std::string(8 << 20, 'a'));
  // Offset 4 MiB lies in the middle of the first string and held 'a'. It reads as zero although
  // first, checked just above, is intact.
  EXPECT_EQ(text[4 << 20], '\0');
  ASSERT_TRUE(*r.NextElement());
  ASSERT_TRUE(r.ReadString(second));
  EXPECT_EQ(second, std::string(8 << 20, 'b'));
  // False here means the array has ended, not that reading failed; a failure would be carried by
  // the wrapper that is dereferenced.
  EXPECT_FALSE(*r.NextElement());
  EXPECT_TRUE(r.Finish());
}

TEST(JsonRead, LongArraysKeepEveryElementAsTheyGrow) {
  // Past a megabyte a vector grows through a new buffer and the old one's
  // pages go back: every element (short texts in place, long ones on the
  // heap) must come through each step, taken or not.
  std::vector<Rec> want;
  for (int i = 0; i < 20000; ++i) {
    Rec r;
    // Two in three titles are short, such as "r1"; the rest have 40 equal letters before the
    // number, so i = 3 gives forty d's and then 3.
    r.title = i % 3 ? "r" + std::to_string(i) : std::string(40, 'a' + i % 26) + std::to_string(i);
    r.list = {std::to_string(i)};
    r.extra["k"] = i;
    want.push_back(std::move(r));
  }
  // Makes sure the elements fill more than 2 MiB, so growth really passes the one-megabyte mark.
  ASSERT_GT(want.size() * sizeof(Rec), size_t{2} << 20);
  auto text = Marshal(want);
  ASSERT_TRUE(text.has_value());
  std::vector<Rec> read, taken;
  ASSERT_TRUE(UnmarshalInto(*text, read));
  std::string given = *text;
  ASSERT_TRUE(UnmarshalTaking(std::move(given), taken));
  EXPECT_TRUE(read == want);
  EXPECT_TRUE(taken == want);
}

TEST(JsonRead, Errors) {
  EXPECT_FALSE(Parse("{").has_value());
  EXPECT_FALSE(Parse("nope").has_value());
  EXPECT_FALSE(Parse(std::string(20000, '[') + std::string(20000, ']')).has_value());
  EXPECT_FALSE(Unmarshal<Rec>("[]").has_value());
  // A top-level null is accepted for a struct, whereas an array is a type mismatch.
  EXPECT_TRUE(Unmarshal<Rec>("null").has_value());
}

// A wrapper type that says itself when kOmitEmpty should drop it.
struct Tags {
  std::vector<std::string> items;
};
// Lives in the same namespace as Tags, where argument-dependent lookup can find it; JsonEncode
// below relies on the same placement.
bool JsonIsEmpty(const Tags& t) { return t.items.empty(); }
// Writes the items as a bare array, so the wrapper itself leaves no trace in the JSON.
void JsonEncode(Writer& w, const Tags& t) {
  w.BeginArray();
  for (const auto& i : t.items) w.String(i);
  w.EndArray();
}
struct Tagged {
  Tags tags;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("tags", s.tags, kOmitEmpty);
  }
};

TEST(JsonWrite, CustomEmptiness) {
  // Without JsonIsEmpty's answer the member would have to appear, as inner does in a default Rec.
  EXPECT_EQ(*Marshal(Tagged{}), "{}");
  EXPECT_EQ(*Marshal(Tagged{Tags{{"a"}}}), R"({"tags":["a"]})");
}

}  // namespace
}  // namespace nuvra::json
