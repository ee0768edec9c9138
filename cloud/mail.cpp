/*
 * Writes each mail as a private text file in the outbox folder, creating the folder when needed.
 */
#include "cloud/mail.h"

#include "cloud/crypto.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/log.h"

namespace nuvra::cloud {

Status OutboxMailer::Send(const Mail& mail) {
  NUVRA_CHECK(fs::Local().MkdirAll(folder_, 0700));
  std::string stamp = FormatRFC3339UTC(clock_.Now());
  std::erase(stamp, ':');
  // The random part keeps two mails of one kind with the same stamp from sharing a file.
  std::string path = fs::Join(folder_, fmt::format("{}-{}-{}.txt", stamp, mail.kind, RandomToken(6)));
  std::string text = fmt::format("To: {}\nSubject: {}\n\n{}\n", mail.to, mail.subject, mail.body);
  NUVRA_CHECK(fs::Local().WriteFile(path, text, 0600));
  log::Logger("cloud").Printf("mail ({}) written to {}", mail.kind, path);
  return Ok();
}

}  // namespace nuvra::cloud
