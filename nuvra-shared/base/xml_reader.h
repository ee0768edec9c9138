// Streaming, strict XML reading over expat for documents from outside.
// Elements and attributes are seen by their local name (the part after the
// last ':'); a DOCTYPE is refused, so no entity can be declared; character
// data between two tags arrives as one piece. Parse is reentrant.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "nuvra-shared/base/error.h"

namespace nuvra::xml {

// The attributes of one start tag, valid only during the StartElement call.
class Attributes {
 public:
  explicit Attributes(const char** raw) : raw_(raw) {}
  // The value of the first attribute with this local name; "" when none.
  std::string_view Get(std::string_view localName) const;

 private:
  const char** raw_;
};

class Handler {
 public:
  virtual ~Handler() = default;
  virtual void StartElement(std::string_view name, const Attributes& attrs) = 0;
  virtual void EndElement(std::string_view name) = 0;
  virtual void CharacterData(std::string_view text) = 0;
  // True once the handler wants nothing more: the walk then stops as at a
  // bound of Limits.
  virtual bool Stopped() const { return false; }
};

// Bounds on what one walk may meet; 0 leaves a bound off.
struct Limits {
  size_t maxElements = 0;
  size_t maxDepth = 0;
};

// Tag of the error a bound gives (Error::Is).
inline constexpr std::string_view kLimitExceeded = "xml.limit-exceeded";

// Walks `data` to its end. Fails with "XML syntax error on line N: reason" for
// malformed or cut-short markup, an unknown entity or a DOCTYPE. Input with
// no element at all (empty, or only a declaration) is not an error. Events
// before the fault have been delivered. Past a bound of `limits` the walk
// stops there with "xml: too many elements" or "xml: elements nested too
// deeply", and at a handler's stop with "xml: stopped by the reader", all
// tagged kLimitExceeded.
Status Parse(std::string_view data, Handler& handler, Limits limits = {});

// Fills `buffer` with up to `size` further bytes of a document and says how
// many; 0 at its end.
using Source = std::function<Result<size_t>(char* buffer, size_t size)>;
// Parse over a document that arrives in pieces (an archive entry as it is
// inflated): nothing is read past a bound, a refusal or a fault. A failure
// of `source` ends the walk with that failure, unchanged.
Status ParseFrom(const Source& source, Handler& handler, Limits limits = {});

}  // namespace nuvra::xml
