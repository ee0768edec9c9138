#include "nuvra-shared/base/xml_reader.h"

#include <expat.h>

#include <algorithm>
#include <string>

namespace nuvra::xml {

std::string_view LocalName(std::string_view qualified) {
  size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::string_view Attributes::Get(std::string_view localName) const {
  for (const char** a = raw_; a != nullptr && a[0] != nullptr; a += 2) {
    if (LocalName(a[0]) == localName) return a[1];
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
  s->handler->StartElement(LocalName(name), Attributes(attrs));
}

void OnEnd(void* ud, const XML_Char* name) {
  auto* s = static_cast<State*>(ud);
  if (!s->limitHit.empty()) return;  // events expat still delivers after the stop
  --s->depth;
  s->Flush();
  s->handler->EndElement(LocalName(name));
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

}  // namespace

Status Parse(std::string_view data, Handler& handler, Limits limits) {
  // The declared encoding is honoured; handlers always receive UTF-8.
  XML_Parser p = XML_ParserCreate(nullptr);
  if (p == nullptr) return Fail(Error("xml: out of memory"));
  State s;
  s.parser = p;
  s.handler = &handler;
  s.limits = limits;
  XML_SetUserData(p, &s);
  XML_SetElementHandler(p, OnStart, OnEnd);
  XML_SetCharacterDataHandler(p, OnText);
  XML_SetStartDoctypeDeclHandler(p, OnDoctype);
  XML_SetEntityDeclHandler(p, OnEntityDecl);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);

  constexpr size_t kChunk = size_t{1} << 20;
  Status result = Ok();
  size_t at = 0;
  for (;;) {
    size_t n = std::min(kChunk, data.size() - at);
    bool last = at + n == data.size();
    if (XML_Parse(p, data.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      XML_Error code = XML_GetErrorCode(p);
      auto line = XML_GetCurrentLineNumber(p);
      if (!s.limitHit.empty()) {
        result = Fail(Error(s.limitHit, Error::Kind::kPlain, std::string(kLimitExceeded)));
      } else if (!s.refusal.empty()) {
        result = Failf("XML syntax error on line {}: {}", line, s.refusal);
      } else if (code == XML_ERROR_NO_ELEMENTS && !s.sawElement) {
        // Nothing but white space, comments or a declaration: an empty stream.
      } else {
        result = Failf("XML syntax error on line {}: {}", line, XML_ErrorString(code));
      }
      break;
    }
    at += n;
    if (last) break;
  }
  XML_ParserFree(p);
  return result;
}

}  // namespace nuvra::xml
