#pragma once
// The task editor's parts in the tests, without widgets: the five lookups
// reading the database "Db" as the program's frames read it, the description
// as a document on the memo store, no wait cursor, and what a person does
// with them (a pick, a typed text).
#include <cstdint>
#include <string>
#include <vector>

#include "gui/ScriptedPrompts.h"
#include "gui/WaitCursor.h"
#include "gui/memo/MemoDocument.h"
#include "tools/LookupList.h"
#include "user/logic/DetailLogic.h"

namespace kemu::testing {

// The person picks the item of Id, as a click in the drop-down does.
inline void Choose(TLookupList& Lookup, std::int32_t Id) { Lookup.Pick(Id); }

// The person replaces the description by Text, as typing does.
inline void Type(gui::TMemoDocument& Editor, const std::string& Text) { Editor.Type(Text); }

inline std::string Shown(const gui::TMemoDocument& Editor) { return Editor.PlainText(); }

// The editor's form: counts the changes it is told of.
struct TDetailFormDouble : TDetailView {
  void ViewChanged() override { ++Changes; }
  void NewTaskShown() override {}
  void CounterChecked() override {}
  void DescriptionMissing(const std::string& Text) override { MissingDescriptions.push_back(Text); }
  void DescriptionNotice(const std::string& Text) override { Notice = Text; }
  int Changes = 0;
  std::vector<std::string> MissingDescriptions;
  std::string Notice;
};

// The task editor's parts made for the database "Db".
struct TDetailFixture {
  gui::TScriptedPrompts Prompts;
  gui::TNoWaitCursor Wait;
  TLookupList Client{"Db", ClientLookup()};
  TLookupList Category{"Db", OptionsLookups()[0]}, Priority{"Db", OptionsLookups()[1]},
      Responsible{"Db", OptionsLookups()[2]}, State{"Db", OptionsLookups()[3]};
  gui::TMemoDocument Description;
  TDetailFormDouble Form;
  TDetailParts Parts() { return {Client, Category, Priority, Responsible, State, Description, Prompts, Wait}; }
};

}  // namespace kemu::testing
