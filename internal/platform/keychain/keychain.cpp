/*
 * Builds the missing-item error, tagged so callers can test for it.
 */
#include "internal/platform/keychain/keychain.h"

namespace nuvra::platform::keychain {

Error NotFound() { return Error("secret not found in keyring", Error::Kind::kPlain, std::string(kNotFoundTag)); }

}  // namespace nuvra::platform::keychain
