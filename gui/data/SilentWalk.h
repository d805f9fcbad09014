#pragma once
// A walk over a dataset's records that nobody sees: its controls disabled and
// its scroll events held back for the walk's length, so that reading records
// for a view is no move of the user's. The walker puts the dataset back on
// its record (Return) before the walk ends. Thread rule: the dataset's thread.
#include "engine/datasets/base/DataSet.h"

namespace gui {

class TSilentWalk {
public:
  // Walking is set for the walk's length, so the walker's own link can tell
  // the walk's events from real ones.
  TSilentWalk(qxl::TDataSet& DataSet, bool& Walking);
  ~TSilentWalk();
  TSilentWalk(const TSilentWalk&) = delete;
  TSilentWalk& operator=(const TSilentWalk&) = delete;

  // Back to the record the walk started on, at the start or the end of the
  // records as it was.
  void Return();

private:
  qxl::TDataSet& FDataSet;
  bool& FWalking;
  qxl::TBookmark FStart;
  bool FStartBof;
  bool FStartEof;
  qxl::TDataSet::TDataSetNotifyEvent FBeforeScroll;
  qxl::TDataSet::TDataSetNotifyEvent FAfterScroll;
};

}  // namespace gui
