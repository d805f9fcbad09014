#include "user/forms/RecordListGrid.h"

#include <optional>

#include "platform/DateTime.h"
#include "platform/DateTimeText.h"
#include "user/texts/RowStyle.h"

namespace kemu {

namespace {

// The style's fields are read from the row's hidden columns behind the shown ones.
constexpr const char* StateExtField = "StateExt";
constexpr const char* PriorityExtField = "PriorityExt";

std::optional<std::int64_t> NumberIn(const QString& Text)
{
  bool Ok = false;
  const qlonglong Value = Text.toLongLong(&Ok);
  return Ok ? std::optional<std::int64_t>(Value) : std::nullopt;
}

QColor FromBgr(std::uint32_t Bgr) { return QColor(Bgr & 0xFF, (Bgr >> 8) & 0xFF, (Bgr >> 16) & 0xFF); }

}  // namespace

TRecordListGrid::TRecordListGrid(TRecordListLogic& List, gui::TExceptionGuard& Guard, QWidget* Parent)
    : FList(List), FGrid(new TTessikDbGrid(Parent))
{
  FModel.SetGuard(Guard);
  FGrid->SetGuard(Guard);
  FSource.SetDataSet(&List.Query());
  ApplyColumns({});
  FModel.SetDataSource(&FSource);
  FGrid->SetDataModel(&FModel);
  FGrid->OnRowStyle = [this](int Row, bool Selected, gui::TRowStyle& Style) { StyleRow(Row, Selected, Style); };
}

QString TRecordListGrid::Cell(int Row, int Column) const
{
  return FModel.data(FModel.index(Row, Column)).toString();
}

void TRecordListGrid::StyleRow(int Row, bool Selected, gui::TRowStyle& Style)
{
  const int Shown = static_cast<int>(FList.Columns().size());
  std::optional<platform::TDateTime> Target;
  for (int c = 0; c < Shown; ++c)
    if (FList.Columns()[static_cast<std::size_t>(c)] == "TargetDate") {
      platform::TDateTime Value = 0;
      if (platform::TryStrToDate(Cell(Row, c).toStdString(), Value)) Target = Value;
    }
  const TRowStyle S = RowStyle(NumberIn(Cell(Row, Shown)), NumberIn(Cell(Row, Shown + 1)),
                               Target, platform::Date(), Selected);
  Style.Bold = S.Bold;
  Style.Italic = S.Italic;
  Style.Underline = S.Underline;
  if (S.FontColour) Style.Text = FromBgr(*S.FontColour);
  if (S.Due) Style.Background = FromBgr(DueBackground);
}

TRecordListGrid::~TRecordListGrid()
{
  delete FGrid.data();
}

void TRecordListGrid::ApplyColumns(const std::map<std::string, std::string>& Titles)
{
  std::vector<gui::TDataColumn> Columns;
  for (const std::string& Field : FList.Columns()) {
    const auto Title = Titles.find(Field);
    Columns.push_back({Field, Title == Titles.end() ? Field : Title->second, 70, true, true});
  }
  for (const char* Hidden : {StateExtField, PriorityExtField}) Columns.push_back({Hidden, Hidden, 1, true, true});
  const int Shown = static_cast<int>(FList.Columns().size());
  FModel.SetColumns(std::move(Columns));
  FGrid->setColumnHidden(Shown, true);
  FGrid->setColumnHidden(Shown + 1, true);
}

}  // namespace kemu
