/*
 * Makes a walk invisible: the constructor records the start position, moves the scroll handlers
 * out and disables controls; the destructor restores all of it.
 */
#include "gui/data/SilentWalk.h"

namespace gui {

TSilentWalk::TSilentWalk(qxl::TDataSet& DataSet, bool& Walking)
    : FDataSet(DataSet),
      FWalking(Walking),
      FStart(DataSet.GetBookmark()),
      FStartBof(DataSet.Bof()),
      FStartEof(DataSet.Eof()),
      FBeforeScroll(std::move(DataSet.BeforeScroll)),
      FAfterScroll(std::move(DataSet.AfterScroll)) {
  FDataSet.BeforeScroll = nullptr;
  FDataSet.AfterScroll = nullptr;
  FWalking = true;
  FDataSet.DisableControls();
}

TSilentWalk::~TSilentWalk() {
  FDataSet.EnableControls();
  FDataSet.BeforeScroll = std::move(FBeforeScroll);
  FDataSet.AfterScroll = std::move(FAfterScroll);
  FWalking = false;
}

void TSilentWalk::Return() {
  // A walk that began without a record or at Bof goes to First, at Eof to Last, otherwise to its
  // bookmark.
  if (FStart.empty() || FStartBof)
    FDataSet.First();
  else if (FStartEof)
    FDataSet.Last();
  else
    FDataSet.GotoBookmark(FStart);
}

}  // namespace gui
