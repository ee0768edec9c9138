// The composition root of the bound services: builds once per process the
// converters, the native store, the document service, the PDF reader, the
// AI engine, the font catalog and the services the page calls, and registers them with the
// shell. Everything lives as long as the Services value.
#pragma once

#include <memory>

#include "internal/ai/engine.h"
#include "internal/bridge/account_service.h"
#include "internal/bridge/ai_service.h"
#include "internal/bridge/app.h"
#include "internal/bridge/document_service.h"
#include "internal/bridge/model_service.h"
#include "internal/bridge/registry.h"
#include "internal/bridge/system_service.h"
#include "internal/fonts/catalog.h"
#include "internal/updater/controller.h"

namespace nuvra::bridge {

struct ServicesOptions {
  // The AI engine shared by the AI and model services; absent: ai::New().
  std::shared_ptr<ai::Engine> aiEngine;
  // The account client; absent: the cloud client over the system keychain.
  std::shared_ptr<nuvraplatform::Client> accountClient;
  // The font catalog's folders; empty: the system's.
  std::vector<std::string> fontFolders;
  // The PDF reader's configuration folder; blank: the system's.
  std::string pdfConfigDir;
  // The largest note opened or saved.
  size_t maxMarkdownBytes = DocumentService::kMaxMarkdownBytes;
};

class Services {
 public:
  // `app` and `updates` may be null; both must outlive the services.
  Services(App* app, updater::Controller* updates, ServicesOptions options = {});
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  DocumentService& Documents() { return *documents_; }
  AIService& AI() { return *ai_; }
  ModelService& Models() { return *models_; }
  AccountService& Account() { return *account_; }
  SystemService& System() { return *system_; }

 private:
  struct Converters;
  std::unique_ptr<Converters> converters_;
  std::unique_ptr<workdoc::Service> docs_;
  std::unique_ptr<DocumentService> documents_;
  std::unique_ptr<AIService> ai_;
  std::unique_ptr<ModelService> models_;
  std::unique_ptr<AccountService> account_;
  std::unique_ptr<fonts::Catalog> fonts_;
  std::unique_ptr<SystemService> system_;
};

// Registers documents, AI, models, account and system, in that order.
void Register(Registry& registry, Services& services);

}  // namespace nuvra::bridge
