/*
 * Builds the objects behind the bridge's services and connects them from the bottom up. The
 * converters come first, the workdoc service borrows raw pointers to them, and the bridge services
 * are built over that, with defaults standing in for an engine or client the options leave out.
 * Register then gives the registry pointers to the finished services, so the Services value has to
 * outlive calls made through it.
 */
#include "internal/bridge/services.h"

#include "internal/nuvraplatform/client.h"
#include "internal/pdf/exporter.h"
#include "internal/platform/keychain/keychain.h"
#include "internal/workdoc/office_converters.h"

namespace nuvra::bridge {
namespace {

// The PDF writer behind its slot: it joins the document service to the
// browser-driving exporter, two packages only this composition sees.
class ChromiumPDF final : public workdoc::PDFExporter {
 public:
  Status ExportPDF(const std::string& path, const std::string& html) const override {
    return exporter_.ExportPDF(path, html);
  }

 private:
  pdf::ChromiumExporter exporter_;
};

}  // namespace

struct Services::Converters {
  workdoc::DocxWriter word;
  workdoc::DocxReader wordReader;
  workdoc::PptxPresentationExporter powerPoint;
  workdoc::XlsxSpreadsheetExporter spreadsheet;
  ChromiumPDF pdf;
  // Compact JSON files.
  workdoc::FileNativeStore store{nuvradoc::Store{.indent = false}};
};

// converters_ is declared before docs_ in the class, so it is built first and destroyed last,
// which keeps the slots filled below valid for the document service's whole life.
Services::Services(App* app, updater::Controller* updates, ServicesOptions options)
    : converters_(std::make_unique<Converters>()), docs_(std::make_unique<workdoc::Service>()) {
  Converters& c = *converters_;
  // One DocxWriter fills three slots and one DocxReader two; the slots borrow and own nothing.
  docs_->exporter = &c.word;
  docs_->htmlExporter = &c.word;
  docs_->nativeExporter = &c.word;
  docs_->pptxExporter = &c.powerPoint;
  docs_->pdfExporter = &c.pdf;
  docs_->importer = &c.wordReader;
  docs_->nativeImporter = &c.wordReader;
  docs_->nativeStore = &c.store;
  docs_->spreadsheetExporter = &c.spreadsheet;

  documents_ = std::make_unique<DocumentService>(app, docs_.get(), pdf::Reader{options.pdfConfigDir});
  documents_->SetMaxMarkdownBytes(options.maxMarkdownBytes);

  // One engine for the process; the AI and model services share it.
  std::shared_ptr<ai::Engine> engine = options.aiEngine ? options.aiEngine : ai::New();
  ai_ = std::make_unique<AIService>(app, engine);
  // The engine is moved only here, after the AI service has taken its own share.
  models_ = std::make_unique<ModelService>(app, std::move(engine));

  std::shared_ptr<nuvraplatform::Client> client = options.accountClient;
  if (!client) client = nuvraplatform::NewClient(platform::keychain::NewSecretService());
  account_ = std::make_unique<AccountService>(std::move(client));

  fonts_ = std::make_unique<fonts::Catalog>(std::move(options.fontFolders));
  system_ = std::make_unique<SystemService>(fonts_.get(), updates);
}

// Defined here because Converters is complete only in this file, and destroying the unique_ptr to
// it needs the full type.
Services::~Services() = default;

void Register(Registry& registry, Services& services) {
  RegisterDocumentService(registry, &services.Documents());
  RegisterAIService(registry, &services.AI());
  RegisterModelService(registry, &services.Models());  // with its shutdown hook
  RegisterAccountService(registry, &services.Account());
  RegisterSystemService(registry, &services.System());
}

}  // namespace nuvra::bridge
