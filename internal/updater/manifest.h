// The release manifest the update server serves, the address it is read
// from, and the choice of the release and artifact for this machine.
// Pure values and functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::updater {

struct Artifact {
  std::string platform;
  std::string arch;
  std::string url;
  std::string filename;
  std::string filetype;
  int64_t size = 0;
  std::string digestAlgo;
  std::string digest;
  std::string signatureAlgo;
  std::string signature;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("platform", s.platform, json::kOmitEmpty);
    v("arch", s.arch, json::kOmitEmpty);
    v("url", s.url);
    v("filename", s.filename, json::kOmitEmpty);
    v("filetype", s.filetype, json::kOmitEmpty);
    v("size", s.size, json::kOmitEmpty);
    v("digestAlgo", s.digestAlgo, json::kOmitEmpty);
    v("digest", s.digest, json::kOmitEmpty);
    v("signatureAlgo", s.signatureAlgo, json::kOmitEmpty);
    v("signature", s.signature, json::kOmitEmpty);
  }
};

struct Manifest {
  int64_t schemaVersion = 0;
  std::string version;
  std::string channel;
  std::string name;
  std::string notes;
  std::string publishedAt;
  std::vector<Artifact> artifacts;
  json::Value metadata;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("schemaVersion", s.schemaVersion, json::kOmitEmpty);
    v("version", s.version);
    v("channel", s.channel, json::kOmitEmpty);
    v("name", s.name, json::kOmitEmpty);
    v("notes", s.notes, json::kOmitEmpty);
    v("publishedAt", s.publishedAt, json::kOmitEmpty);
    v("artifacts", s.artifacts, json::kOmitEmpty);
    v("metadata", s.metadata, json::kOmitEmpty);
  }
};

// A release newer than the running one, with the artifact for this machine
// (its address absolute, file name and type filled in).
struct Release {
  std::string version;
  std::string name;
  std::string notes;
  std::string publishedAt;  // RFC 3339 with seconds (UTC), empty when not given
  Artifact artifact;
  json::Value metadata;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("version", s.version);
    v("name", s.name, json::kOmitEmpty);
    v("notes", s.notes, json::kOmitEmpty);
    v("publishedAt", s.publishedAt, json::kOmitEmpty);
    v("artifact", s.artifact);
    v("metadata", s.metadata, json::kOmitEmpty);
  }
};

// The manifest address for one channel. The address may hold the
// placeholders {{platform}}, {{arch}}, {{version}} and {{channel}}; each
// one present is replaced by its escaped value, the others are added as
// query parameters.
class Endpoint {
 public:
  // Fails with "invalid update address %q" unless the address is absolute
  // http or https with a host.
  static Result<Endpoint> New(std::string_view address, std::string_view channel);

  std::string ManifestURL(std::string_view platform, std::string_view arch, std::string_view version) const;
  const std::string& Channel() const { return channel_; }

 private:
  std::string address_;
  std::string channel_;
};

// Decodes a manifest; a schemaVersion above 1 or a missing version is refused.
Result<Manifest> ParseManifest(std::string_view body);

struct Target {
  std::string currentVersion;
  std::string channel;
  std::string platform;  // "linux"
  std::string arch;      // "amd64"
};

// The release the manifest offers to this target, or none when it is not
// newer or belongs to another channel. `manifestURL` resolves relative
// artifact addresses.
Result<std::optional<Release>> SelectRelease(const Manifest& manifest, const Target& target,
                                             std::string_view manifestURL);

// `ref` resolved against the absolute address `base` (RFC 3986, reduced).
Result<std::string> ResolveURL(std::string_view base, std::string_view ref);

// Percent-encoding of everything but letters, digits and "-._~".
std::string EscapeQueryValue(std::string_view s);

}  // namespace nuvra::updater
