/*
 * A lookup combo frame: a combo box filled from a query's Id, Text and Extension columns, with a
 * label laid over its edit field to show an item the list lacks, such as an inactive row. Init
 * makes the query, SetList stores the list query and ReadList fills the box. ItemShow, ItemReset
 * and ComboBoxChange keep the Modified flag and the overlay in step. Every Qt signal and event
 * enters through the exception guard. Changes made in code block the combo's signals, so only the
 * person's choices reach OnChanged.
 */
#include "user/forms/ComboBoxFrame.h"

#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <vector>

#include "Common/MsgUtils.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "platform/ConvertError.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/NumberText.h"
#include "user/forms/DbQueryFailure.h"
#include "user/sql/VariantUtils.h"

namespace kemu {

namespace {

// The id column's integer; a NULL id is no id (never 0).
std::int32_t IdValue(const qxl::TField& Field) {
  if (Field.IsNull()) throw platform::EConvertError("Field '" + Field.FieldName + "' has no integer value");
  return Field.AsInteger();
}

}  // namespace

TfmComboBox::TfmComboBox(QWidget* Parent)
    : QWidget(Parent), FComboBox(new QComboBox(this)), FStaticText(new QLabel(this)) {
  FComboBox->setMaxVisibleItems(50);
  FComboBox->setInsertPolicy(QComboBox::NoInsert);
  // When focus leaves the combo, eventFilter matches any typed text to an item.
  FComboBox->installEventFilter(this);
  FStaticText->setAutoFillBackground(true);
  FStaticText->setBackgroundRole(QPalette::Base);
  // On a Base background a label writes in Text unless told otherwise; the
  // overlay's red is its WindowText.
  FStaticText->setForegroundRole(QPalette::WindowText);
  FStaticText->hide();
  setMinimumHeight(FComboBox->sizeHint().height());
  // activated comes only from a person's choice, so ComboBoxChange marks the frame modified.
  connect(FComboBox, &QComboBox::activated, this, [this] { FGuard->Run([this] { ComboBoxChange(); }); });
}

TfmComboBox::~TfmComboBox() = default;

void TfmComboBox::SetEditable(bool Value) {
  FComboBox->setEditable(Value);
  if (!Value) return;
  // An editable combo completes from the list in a popup and never adds typed text as an item. Its
  // line edit is filtered too, so leaving it also matches the text, and typing counts as a change.
  FComboBox->setInsertPolicy(QComboBox::NoInsert);
  FComboBox->completer()->setCompletionMode(QCompleter::PopupCompletion);
  FComboBox->lineEdit()->installEventFilter(this);
  connect(FComboBox->lineEdit(), &QLineEdit::textEdited, this, [this] { FGuard->Run([this] { ComboBoxChange(); }); });
}

void TfmComboBox::Init(const std::string& sDbName) {
  fDbQuery = std::make_unique<qxl::TQXLQuery>();
  fDbQuery->SetDatabaseName(sDbName);
  QPalette palette = FStaticText->palette();
  // The overlay text is red; the foreground role set in the constructor makes the label draw this
  // colour.
  palette.setColor(QPalette::WindowText, QColor(0xFF, 0, 0));
  FStaticText->setPalette(palette);
}

void TfmComboBox::SetList(const std::string& sQuery, bool WithStar) {
  FListQuery = sQuery;
  FWithStar = WithStar;
}

// Adds rows to what the box already holds, without clearing it. A failed read is reported, not
// thrown, leaves FListRead false and still adds the rows read before the failure.
bool TfmComboBox::LoadActiveItems(const std::string& sQuery) {
  if (!fDbQuery) {
    TMsg::Error("Db query not initialised!", TMsgId(0));
    return false;
  }
  std::vector<TCboParam> Rows;
  bool Read = true;
  try {
    ReadRows(sQuery, Rows);
  } catch (...) {
    // A locked or missing table is reported like a failing row: the program goes on.
    ReportDbQueryFailure(std::current_exception());
    Read = false;
  }
  for (const TCboParam& Row : Rows) AddItem(Row.Id(), Row.Text(), Row.Extension());
  FListRead = Read;
  return Read;
}

void TfmComboBox::ReadList() { ReadListOf(FListQuery, FWithStar); }

// Unlike LoadActiveItems, this rebuilds the box and rethrows a failed read. The old items survive
// a failure because Clear runs only after the read succeeds.
void TfmComboBox::ReadListOf(const std::string& sQuery, bool WithStar) {
  if (!fDbQuery) throw platform::Exception("Db query not initialised!");
  std::vector<TCboParam> Rows;
  // The star item has Id -1 and Extension -1.
  if (WithStar) Rows.emplace_back(-1, "*", -1);
  try {
    ReadRows(sQuery, Rows);
  } catch (...) {
    // The list, its item and the person's text stay as they were shown; a
    // save reads the list again before it stores an item of it.
    ReportDbQueryFailure(std::current_exception());
    FListRead = false;
    throw;
  }
  // The choice is taken before Clear so that it can be restored, by Id, or by text when the person
  // typed into an editable box.
  const int Index = FComboBox->currentIndex();
  const std::int32_t Chosen = Index < 0 ? -1 : FComboBox->itemData(Index).value<TCboParam>().Id();
  const bool Typed = FComboBox->isEditable() && FbModified;
  const QString Text = FComboBox->currentText();
  Clear();
  for (const TCboParam& Row : Rows) AddItem(Row.Id(), Row.Text(), Row.Extension());
  FListRead = true;
  KeepChoice(Chosen, Typed, Text);
}

// Typed text selects the item with that text, or else the first item; with an empty list the text
// is put back into the edit field. Otherwise the item with the old Id is chosen, then the first,
// then none. Example: old Id 7 is no longer listed and 3 rows were read, so index 0 is chosen.
void TfmComboBox::KeepChoice(std::int32_t Chosen, bool Typed, const QString& Text) {
  const QSignalBlocker quiet(FComboBox);
  if (Typed) {
    FComboBox->setCurrentIndex(Count() == 0 ? -1 : IndexOfText(Text.toStdString(), 0));
    if (Count() == 0) FComboBox->setEditText(Text);
    return;
  }
  const std::int32_t Index = IndexOfId(Chosen);
  FComboBox->setCurrentIndex(Index >= 0 ? Index : (Count() > 0 ? 0 : -1));
}

void TfmComboBox::ReadRows(const std::string& sQuery, std::vector<TCboParam>& Rows) {
  qxl::TQXLQuery& query = *fDbQuery;
  // A close after a failed read has nothing left to tell.
  const qxl::TQXLScopeExit closer(qxl::QXLQuietly([&query] { query.Close(); }));
  query.SetSQL({sQuery});
  query.SetRequestLive(true);
  query.Open();
  query.First();
  while (!query.Eof()) {
    const std::string text = query.FieldByName(DbFieldText).AsString();
    // Extension falls back to 0 through VarToIntDef, while a NULL Id throws through IdValue and
    // ends the read.
    const std::int32_t extension = VarToIntDef(query.FieldByName(DbFieldExtension).AsVariant(), 0);
    Rows.emplace_back(IdValue(query.FieldByName(DbFieldId)), text, extension);
    query.Next();
  }
}

void TfmComboBox::AddItem(std::int32_t iId, const std::string& sText, std::int32_t iExtension) {
  const QSignalBlocker quiet(FComboBox);
  // Each item carries its whole TCboParam as item data, which IndexOfId, IndexOfText and Current
  // read back.
  FComboBox->addItem(QString::fromStdString(sText), QVariant::fromValue(TCboParam(iId, sText, iExtension)));
}

void TfmComboBox::Clear() {
  const QSignalBlocker quiet(FComboBox);
  FComboBox->clear();
  FListRead = false;
}

void TfmComboBox::Release() {
  Clear();
  // After Release, ReadList throws, LoadActiveItems returns false and LookupText returns empty
  // until Init runs again.
  fDbQuery.reset();
}

void TfmComboBox::ItemReset(std::int32_t iId) {
  {
    const QSignalBlocker quiet(FComboBox);
    const std::int32_t index = IndexOfId(iId);
    // The blocker keeps this selection from raising OnChanged; an Id not listed selects the first
    // item, or none in an empty box.
    FComboBox->setCurrentIndex(index >= 0 ? index : (Count() > 0 ? 0 : -1));
  }
  HideOverlay();
  FbModified = false;
}

void TfmComboBox::ItemShow(std::int32_t iId) {
  // ItemReset(-1) hides the overlay and clears Modified, and it selects the star item when that is
  // listed.
  ItemReset(-1);
  const std::int32_t index = IndexOfId(iId);
  if (index >= 0) {
    const QSignalBlocker quiet(FComboBox);
    FComboBox->setCurrentIndex(index);
    return;
  }
  // An Id missing from the list is looked up on its own and drawn over the edit field, as "?" when
  // the lookup finds nothing.
  const std::string text = LookupText(iId);
  ShowOverlay(text.empty() ? "?" : text);
}

void TfmComboBox::ItemShow(const std::string& sId) {
  std::int32_t id = -1;
  // Text that is not an integer is shown as Id -1.
  if (!platform::TryStrToInt(sId, id)) id = -1;
  ItemShow(id);
}

const TCboParam* TfmComboBox::Current() {
  // While the person is still in the box, typed text is matched first, so a value read before
  // focus leaves is current.
  if (FComboBox->hasFocus()) MatchTypedText();
  const int index = FComboBox->currentIndex();
  if (index < 0) return nullptr;
  // The item is copied into FCurrent, so the returned pointer stays valid until the next call.
  FCurrent = FComboBox->itemData(index).value<TCboParam>();
  return &FCurrent;
}

std::int32_t TfmComboBox::ItemId() {
  const TCboParam* item = Current();
  return item ? item->Id() : -1;
}

std::int32_t TfmComboBox::ItemExtension() {
  const TCboParam* item = Current();
  return item ? item->Extension() : -1;
}

std::int32_t TfmComboBox::ItemIndex() {
  if (FComboBox->hasFocus()) MatchTypedText();
  return FComboBox->currentIndex();
}

std::string TfmComboBox::ItemText() {
  const TCboParam* item = Current();
  return item ? item->Text() : std::string();
}

// While the overlay is up, the combo's own item is not what the person sees.
std::string TfmComboBox::ShownText() { return FOverlayShown ? FStaticText->text().toStdString() : ItemText(); }

std::int32_t TfmComboBox::IndexOfId(std::int32_t iId) const {
  for (int i = 0; i < FComboBox->count(); ++i)
    if (FComboBox->itemData(i).value<TCboParam>().Id() == iId) return i;
  return -1;
}

// An exact, case-sensitive match on the item text; iDefault when nothing matches.
std::int32_t TfmComboBox::IndexOfText(const std::string& sText, std::int32_t iDefault) const {
  for (int i = 0; i < FComboBox->count(); ++i)
    if (FComboBox->itemData(i).value<TCboParam>().Text() == sText) return i;
  return iDefault;
}

std::int32_t TfmComboBox::Count() const { return FComboBox->count(); }

bool TfmComboBox::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::FocusOut && (Watched == FComboBox || Watched == FComboBox->lineEdit()))
    FGuard->Run([this] { ComboBoxExit(); });
  return QWidget::eventFilter(Watched, Event);
}

void TfmComboBox::resizeEvent(QResizeEvent* Event) {
  FGuard->Run([this] {
    // The combo fills the frame, and the overlay is refitted to its edit field.
    FComboBox->setGeometry(rect());
    FStaticText->setGeometry(OverlayRect());
  });
  QWidget::resizeEvent(Event);
}

void TfmComboBox::ComboBoxChange() {
  HideOverlay();
  FbModified = true;
  if (OnChanged) OnChanged(*this);
}

void TfmComboBox::ComboBoxExit() {
  if (FComboBox->isEditable()) MatchTypedText();
}

void TfmComboBox::MatchTypedText() {
  // Typed text that matches no item selects the first item. A read-only box or an empty list is
  // left as it is.
  if (!FComboBox->isEditable() || Count() == 0) return;
  const QSignalBlocker quiet(FComboBox);
  FComboBox->setCurrentIndex(IndexOfText(FComboBox->currentText().toStdString(), 0));
}

std::string TfmComboBox::LookupText(std::int32_t iId) {
  if (!fDbQuery) return {};
  try {
    qxl::TQXLQuery& query = *fDbQuery;
    // A close after a failed read has nothing left to tell.
    const qxl::TQXLScopeExit closer(qxl::QXLQuietly([&query] { query.Close(); }));
    query.SetSQL({platform::Format(DbItemQuery, iId)});
    query.SetRequestLive(true);
    query.Open();
    if (query.Eof()) return {};
    std::string text = query.FieldByName(DbFieldText).AsString();
    query.Next();
    // Only a single matching row gives a text; none or several give an empty string, which
    // ItemShow shows as "?".
    return query.Eof() ? text : std::string();
  } catch (...) {
    // A failed lookup is reported and also ends as "?".
    ReportDbQueryFailure(std::current_exception());
    return {};
  }
}

void TfmComboBox::ShowOverlay(const std::string& sText) {
  FStaticText->setText(QString::fromStdString(sText));
  FStaticText->setGeometry(OverlayRect());
  FStaticText->show();
  FStaticText->raise();
  FOverlayShown = true;
}

QRect TfmComboBox::OverlayRect() const {
  QStyleOptionComboBox Option;
  Option.initFrom(FComboBox);
  Option.editable = FComboBox->isEditable();
  Option.frame = FComboBox->hasFrame();
  const QRect Field =
      FComboBox->style()->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, FComboBox);
  // The edit field's rectangle, moved into frame coordinates and kept two pixels inside the
  // combo's geometry, so the combo's frame is not covered.
  return Field.translated(FComboBox->pos()).intersected(FComboBox->geometry().adjusted(2, 2, -2, -2));
}

void TfmComboBox::HideOverlay() {
  FStaticText->hide();
  FOverlayShown = false;
}

}  // namespace kemu
