#include "manager/FormAbout.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "gui/ExceptionGuard.h"
#include "manager/ManagerTexts.h"

namespace manager {

TfrmAbout::TfrmAbout(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts, gui::TExceptionGuard& Guard,
                     TDebugWindow& DebugWindow, TBatchView& Batch, QWidget* Parent)
    : QWidget(Parent),
      FlblAppName(new QLabel("KEMU", this)),
      FlblAppFullNameAndVersion(new QLabel("Plain Task Register", this)),
      FlblCopyright(new QLabel(Maker, this)),
      FlblDbVersion(new QLabel("-", this)) {
  // The name label gets twice the default point size, in bold: a 9-point default becomes 18.
  QFont Big = FlblAppName->font();
  Big.setPointSize(Big.pointSize() * 2);
  Big.setBold(true);
  FlblAppName->setFont(Big);
  auto* Layout = new QGridLayout(this);
  Layout->addWidget(FlblAppName, 0, 0);
  Layout->addWidget(FlblAppFullNameAndVersion, 1, 0);
  Layout->addWidget(FlblCopyright, 2, 0);
  Layout->addWidget(FlblDbVersion, 3, 0);
  FbtRepair = AddButton("Repair Database...", "Compacts and repairs database");
  FbtImportClients = AddButton("Import Clients from *.txt...", "Import clients from text file");
  FbtUpdateDbStructure = AddButton("Update Database...", "");
  // This button stays hidden until the logic calls SetUpdateVisible(true).
  FbtUpdateDbStructure->setVisible(false);
  Layout->addWidget(FbtRepair, 0, 1);
  Layout->addWidget(FbtImportClients, 1, 1);
  Layout->addWidget(FbtUpdateDbStructure, 2, 1);
  // Column 0 and the empty row 4 take all spare space, which keeps the labels and buttons packed
  // at the top.
  Layout->setColumnStretch(0, 1);
  Layout->setRowStretch(4, 1);
  // The logic is made before the connects, because their lambdas call through FLogic.
  FLogic = std::make_unique<TAboutLogic>(Db, Prompts, DebugWindow, *this, Batch);
  connect(FbtRepair, &QPushButton::clicked, this, Guard.Slot([this] { FLogic->Repair(); }));
  connect(FbtImportClients, &QPushButton::clicked, this, Guard.Slot([this] { FLogic->ImportClients(); }));
  connect(FbtUpdateDbStructure, &QPushButton::clicked, this, Guard.Slot([this] { FLogic->UpdateStructure(); }));
  FLogic->RefreshInfo();
}

TfrmAbout::~TfrmAbout() = default;

// The hint serves as both tooltip and status tip. The main window turns status tips into its
// status-bar text. The update button passes an empty hint.
QPushButton* TfrmAbout::AddButton(const char* Caption, const char* Hint) {
  auto* Button = new QPushButton(Caption, this);
  Button->setToolTip(Hint);
  Button->setStatusTip(Hint);
  return Button;
}

void TfrmAbout::SetDbVersion(const std::string& Text) { FlblDbVersion->setText(QString::fromStdString(Text)); }

void TfrmAbout::SetUpdateVisible(bool Visible) { FbtUpdateDbStructure->setVisible(Visible); }

void TfrmAbout::SetCopyright(const std::string& Text) { FlblCopyright->setText(QString::fromStdString(Text)); }

void TfrmAbout::ProcessEvents() { QApplication::processEvents(); }

// Closes the top-level window that holds the page, not just the page itself.
void TfrmAbout::CloseProgram() { window()->close(); }

}  // namespace manager
