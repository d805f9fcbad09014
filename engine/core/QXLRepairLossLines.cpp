/*
 * Pairs each repair loss line's name with its text from LossLine in one constant table, which
 * RepairLossLines hands out as a span. A text added to LossLine is listed only once it also gets a
 * row here.
 */
#include "engine/core/QXLRepairLossLines.h"

namespace qxl {

std::span<const TQXLLossLine> RepairLossLines() {
  // Being static constexpr, the array is built at compile time and outlives every call, so the
  // returned span never dangles; it holds 25 rows, one per LossLine text.
  static constexpr TQXLLossLine Lines[] = {
      {"PageRowsLeftOut", LossLine::PageRowsLeftOut},
      {"RowsUncounted", LossLine::RowsUncounted},
      {"CountShort", LossLine::CountShort},
      {"RowsOfNoCertainID", LossLine::RowsOfNoCertainID},
      {"RecordNotImported", LossLine::RecordNotImported},
      {"RecordSkipped", LossLine::RecordSkipped},
      {"NoRecordReached", LossLine::NoRecordReached},
      {"CopyFailed", LossLine::CopyFailed},
      {"ValueStoredEmpty", LossLine::ValueStoredEmpty},
      {"EntryLeftOut", LossLine::EntryLeftOut},
      {"EntryLeftOutGivenBackFromAnother", LossLine::EntryLeftOutGivenBackFromAnother},
      {"EntryLeftOutGivenBackFromDefinition", LossLine::EntryLeftOutGivenBackFromDefinition},
      {"OtherTablesID", LossLine::OtherTablesID},
      {"EntryOfTakenFiles", LossLine::EntryOfTakenFiles},
      {"ListedTwice", LossLine::ListedTwice},
      {"EntryAcrossVersions", LossLine::EntryAcrossVersions},
      {"EntryUnreadable", LossLine::EntryUnreadable},
      {"EntryEmpty", LossLine::EntryEmpty},
      {"EntriesEmpty", LossLine::EntriesEmpty},
      {"ListPageUnread", LossLine::ListPageUnread},
      {"ListPagesAfterUnread", LossLine::ListPagesAfterUnread},
      {"ListFilePageUnreadable", LossLine::ListFilePageUnreadable},
      {"MetadataFileUnclaimed", LossLine::MetadataFileUnclaimed},
      {"MetadataFilesUnclaimed", LossLine::MetadataFilesUnclaimed},
      {"FilePageUnreadable", LossLine::FilePageUnreadable},
  };
  // The array converts to a span over all its rows, so callers see the count without a terminating
  // entry.
  return Lines;
}

}  // namespace qxl
