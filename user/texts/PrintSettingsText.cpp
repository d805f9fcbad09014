/*
 * Reads semicolon-separated integers into the task sheet's margin or tab-stop fields, and both
 * apply functions share one reader that yields nothing unless enough values are present.
 */
#include "user/texts/PrintSettingsText.h"

#include <vector>

#include "user/texts/CommaSeparatedValue.h"

namespace kemu {

namespace {

// The first Count values as integers; empty when there are fewer.
std::vector<int> Integers(const std::string& Csv, int Count) {
  TCommaSeparatedValue Values;
  Values.SetSeparator(';');
  Values.SetStringLine(Csv);
  std::vector<int> Result;
  if (Values.ValueCount() < Count) return Result;
  // Every value is read before any field is assigned, so a GetInteger failure leaves Layout
  // unchanged, and values past Count are ignored.
  for (int i = 0; i < Count; ++i) Result.push_back(Values.GetInteger(i));
  return Result;
}

}  // namespace

void ApplyPrintMargins(gui::TSheetLayout& Layout, const std::string& Csv) {
  const std::vector<int> V = Integers(Csv, 5);
  if (V.empty()) return;
  Layout.PageWidth = V[0];
  Layout.Left = V[1];
  Layout.Right = V[2];
  Layout.Top = V[3];
  Layout.Bottom = V[4];
}

void ApplyTabStops(gui::TSheetLayout& Layout, const std::string& Csv) {
  const std::vector<int> V = Integers(Csv, 4);
  if (V.empty()) return;
  Layout.Col1Label = V[0];
  Layout.Col1Text = V[1];
  Layout.Col2Label = V[2];
  Layout.Col2Text = V[3];
}

}  // namespace kemu
