#include "nuvra-shared/base/xml_reader.h"

#include <expat.h>

#include <algorithm>
#include <string>

namespace nuvra::xml {

namespace {

// The part of a name, as expat hands it over, after its last ':', found in
// one pass: every element and attribute of a walk comes through here.
std::string_view localNameOf(const char* qualified) {
  const char* local = qualified;
  const char* p = qualified;
  for (; *p != '\0'; ++p)
    if (*p == ':') local = p + 1;
  return {local, static_cast<size_t>(p - local)};
}

}  // namespace

std::string_view Attributes::Get(std::string_view localName) const {
  for (const char** a = raw_; a != nullptr && a[0] != nullptr; a += 2) {
    if (localNameOf(a[0]) == localName) return a[1];
  }
  return {};
}

namespace {

struct State {
  XML_Parser parser = nullptr;
  Handler* handler = nullptr;
  std::string text;  // character data since the last tag
  std::string refusal;
  bool sawElement = false;
  Limits limits;
  size_t elements = 0, depth = 0;
  std::string limitHit;

  void Flush() {
    if (text.empty()) return;
    handler->CharacterData(text);
    text.clear();
  }
  void Refuse(std::string why) {
    if (refusal.empty()) refusal = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }
};

void OnStart(void* ud, const XML_Char* name, const XML_Char** attrs) {
  auto* s = static_cast<State*>(ud);
  s->sawElement = true;
  if (!s->limitHit.empty()) return;
  s->Flush();
  ++s->elements;
  ++s->depth;
  if (s->limits.maxElements != 0 && s->elements > s->limits.maxElements) s->limitHit = "xml: too many elements";
  if (s->limits.maxDepth != 0 && s->depth > s->limits.maxDepth) s->limitHit = "xml: elements nested too deeply";
  if (s->handler->Stopped()) s->limitHit = "xml: stopped by the reader";
  if (!s->limitHit.empty()) {
    XML_StopParser(s->parser, XML_FALSE);
    return;
  }
  s->handler->StartElement(localNameOf(name), Attributes(attrs));
}

void OnEnd(void* ud, const XML_Char* name) {
  auto* s = static_cast<State*>(ud);
  if (!s->limitHit.empty()) return;  // events expat still delivers after the stop
  --s->depth;
  s->Flush();
  s->handler->EndElement(localNameOf(name));
}

void OnText(void* ud, const XML_Char* data, int len) {
  auto* s = static_cast<State*>(ud);
  if (s->limitHit.empty()) s->text.append(data, static_cast<size_t>(len));
}

void OnDoctype(void* ud, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<State*>(ud)->Refuse("DOCTYPE is not allowed");
}

void OnEntityDecl(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                  const XML_Char*, const XML_Char*) {
  static_cast<State*>(ud)->Refuse("entity declarations are not allowed");
}

// The parser of one walk, set up as every walk needs it.
class Walk {
 public:
  Walk(Handler& handler, Limits limits) : parser_(XML_ParserCreate(nullptr)) {
    if (parser_ == nullptr) return;
    s_.parser = parser_;
    s_.handler = &handler;
    s_.limits = limits;
    XML_SetUserData(parser_, &s_);
    XML_SetElementHandler(parser_, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser_, OnText);
    XML_SetStartDoctypeDeclHandler(parser_, OnDoctype);
    XML_SetEntityDeclHandler(parser_, OnEntityDecl);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~Walk() {
    if (parser_ != nullptr) XML_ParserFree(parser_);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  XML_Parser Parser() const { return parser_; }
  // The walk's outcome once a piece was refused by expat.
  Status Failure() const {
    XML_Error code = XML_GetErrorCode(parser_);
    auto line = XML_GetCurrentLineNumber(parser_);
    if (!s_.limitHit.empty()) return Fail(Error(s_.limitHit, Error::Kind::kPlain, std::string(kLimitExceeded)));
    if (!s_.refusal.empty()) return Failf("XML syntax error on line {}: {}", line, s_.refusal);
    // Nothing but white space, comments or a declaration: an empty stream.
    if (code == XML_ERROR_NO_ELEMENTS && !s_.sawElement) return Ok();
    return Failf("XML syntax error on line {}: {}", line, XML_ErrorString(code));
  }

 private:
  XML_Parser parser_;
  State s_;
};

constexpr size_t kChunk = size_t{1} << 20;

}  // namespace

Status Parse(std::string_view data, Handler& handler, Limits limits) {
  // The declared encoding is honoured; handlers always receive UTF-8.
  Walk walk(handler, limits);
  if (walk.Parser() == nullptr) return Fail(Error("xml: out of memory"));
  size_t at = 0;
  for (;;) {
    size_t n = std::min(kChunk, data.size() - at);
    bool last = at + n == data.size();
    if (XML_Parse(walk.Parser(), data.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
      return walk.Failure();
    at += n;
    if (last) return Ok();
  }
}

Status ParseFrom(const Source& source, Handler& handler, Limits limits) {
  Walk walk(handler, limits);
  if (walk.Parser() == nullptr) return Fail(Error("xml: out of memory"));
  for (;;) {
    // Read straight into the parser's own buffer: no copy of the piece.
    void* buffer = XML_GetBuffer(walk.Parser(), static_cast<int>(kChunk));
    if (buffer == nullptr) return Fail(Error("xml: out of memory"));
    NUVRA_TRY(size_t n, source(static_cast<char*>(buffer), kChunk));
    bool last = n == 0;
    if (XML_ParseBuffer(walk.Parser(), static_cast<int>(n), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
      return walk.Failure();
    if (last) return Ok();
  }
}

}  // namespace nuvra::xml
