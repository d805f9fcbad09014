/*
 * Answers the font, foreground and background roles from a row style computed from the row's
 * state, priority and target date against today's date; every other role goes to the base model.
 * The helpers turn the variant values into the optional numbers and date RowStyle takes, and turn
 * its colours into QColor.
 */
#include "user/forms/RecordListModel.h"

#include <QBrush>
#include <QFont>

#include <optional>
#include <type_traits>

#include "platform/DateTime.h"
#include "user/texts/RowStyle.h"

namespace kemu {

namespace {

// Null or empty values give nullopt, as do non-integral payloads and bool; any other integer is
// widened to 64 bits.
std::optional<std::int64_t> WholeNumber(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) return std::nullopt;
  return std::visit(
      [](const auto& Payload) -> std::optional<std::int64_t> {
        using T = std::decay_t<decltype(Payload)>;
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
          return static_cast<std::int64_t>(Payload);
        else
          return std::nullopt;
      },
      Value.Value());
}

std::optional<platform::TDateTime> DateOf(const Variant& Value) {
  // Only a varDate value counts as a date; its double payload becomes the TDateTime.
  if (Value.VType() != varDate) return std::nullopt;
  return Value.Get<double>();
}

// The low byte is red, the next green, the third blue: 0x00FF8000 gives red 0x00, green 0x80, blue
// 0xFF.
QColor FromBgr(std::uint32_t Bgr) { return QColor(Bgr & 0xFF, (Bgr >> 8) & 0xFF, (Bgr >> 16) & 0xFF); }

}  // namespace

QVariant TRecordListModel::data(const QModelIndex& Index, int Role) const {
  // Only the three look roles are computed here.
  if (Role != Qt::FontRole && Role != Qt::ForegroundRole && Role != Qt::BackgroundRole)
    return TDataSetTableModel::data(Index, Role);
  if (!Index.isValid()) return {};
  QVariant Look;
  // The style is computed inside the guard, so an exception in it does not leave data() through
  // the view.
  Guard().Run([&] {
    const int Row = Index.row();
    const TRowStyle Style = RowStyle(WholeNumber(Value(Row, StateExtField)), WholeNumber(Value(Row, PriorityExtField)),
                                     DateOf(Value(Row, "TargetDate")), platform::Date(), false);
    if (Role == Qt::FontRole) {
      QFont Font;
      Font.setBold(Style.Bold);
      Font.setItalic(Style.Italic);
      Font.setUnderline(Style.Underline);
      Look = Font;
    } else if (Role == Qt::ForegroundRole && Style.FontColour) {
      Look = QBrush(FromBgr(*Style.FontColour));
    } else if (Role == Qt::BackgroundRole && Style.Due) {
      Look = QBrush(FromBgr(DueBackground));
    }
  });
  return Look;
}

}  // namespace kemu
