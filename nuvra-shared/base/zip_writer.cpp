/*
 * Passes each call on to one StreamWriter held behind a pointer, so a failure, such as a repeated
 * name or a call after Finish, is reported just as the stream reports it.
 */
#include "nuvra-shared/base/zip_writer.h"

#include "nuvra-shared/base/zip_stream_writer.h"

namespace nuvra::zip {

// Whole entries are one piece each of the streaming writer.
struct Writer::State {
  StreamWriter stream{Writer::kDefaultLevel};
};

Writer::Writer() : state_(std::make_unique<State>()) {}
Writer::~Writer() = default;
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;

Status Writer::Add(std::string_view name, std::string_view data) { return state_->stream.Add(name, data); }
Status Writer::AddStored(std::string_view name, std::string_view data) { return state_->stream.AddStored(name, data); }

void Writer::SetCompressionLevel(int level) {
  // A moved-from writer holds no state, and then the call does nothing.
  if (state_) state_->stream.SetLevel(level);
}

Result<std::string> Writer::Finish() { return state_->stream.Finish(); }

}  // namespace nuvra::zip
