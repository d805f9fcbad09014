#include "manager/RepairedLookups.h"

#include <exception>

#include "engine/datasets/components/QXLDatabase.h"
#include "gui/ExceptionGuard.h"

namespace manager {

namespace {

std::string IdList(const std::vector<std::int32_t>& Ids) {
  std::string List;
  for (const std::int32_t Id : Ids) List += (List.empty() ? "" : ", ") + std::to_string(Id);
  return List;
}

std::string Plural(const std::string& Noun) {
  return Noun.ends_with("y") ? Noun.substr(0, Noun.size() - 1) + "ies" : Noun + "s";
}

std::string NounFor(const kemu::TLookupPutBack& Back) { return Back.Ids.size() == 1 ? Back.Noun : Plural(Back.Noun); }

// "clients 1, 2", "user 0".
std::string TableIds(const kemu::TLookupPutBack& Back) { return NounFor(Back) + " " + IdList(Back.Ids); }

// "a, b and c".
std::string Listed(const std::vector<std::string>& Words) {
  std::string Text;
  for (std::size_t I = 0; I < Words.size(); ++I)
    Text += (I == 0 ? "" : I + 1 == Words.size() ? " and " : ", ") + Words[I];
  return Text;
}

// Whether the repair left them out, or the file did not hold them.
std::string WhyMissing(const kemu::TLostLookups& PutBack, const char* Lost, const char* Missing, const char* Both) {
  bool AnyLost = false, AnyMissing = false;
  for (const kemu::TLookupPutBack& Back : PutBack.PutBack) (Back.LostInRepair ? AnyLost : AnyMissing) = true;
  return AnyLost && AnyMissing ? Both : AnyLost ? Lost : Missing;
}

// The rows put back that KEMU offers for a new task.
std::string OfferedText(const kemu::TLostLookups& PutBack) {
  std::vector<std::string> Nouns;
  std::size_t Rows = 0;
  for (const kemu::TLookupPutBack& Back : PutBack.PutBack)
    if (Back.Table == "Clients" || Back.Table == "Categories" || Back.Table == "Priorities") {
      Nouns.push_back(NounFor(Back));
      Rows += Back.Ids.size();
    }
  if (Nouns.empty()) return "";
  return " The " + Listed(Nouns) + " put back " + (Rows == 1 ? "is" : "are") + " offered for new tasks.";
}

std::string PrivateText(const kemu::TLostLookups& PutBack) {
  for (const kemu::TLookupPutBack& Back : PutBack.PutBack) {
    if (Back.Table != "Categories") continue;
    const bool One = Back.Ids.size() == 1;
    return std::string(One ? " The category put back is private: its tasks are"
                           : " The categories put back are private: their tasks are") +
           " shown only to their authors and responsible users until the Categories page makes " +
           (One ? "it" : "them") + " public (Private 0).";
  }
  return "";
}

}  // namespace

std::string PutBackText(const kemu::TLostLookups& PutBack) {
  if (PutBack.PutBack.empty()) return "";
  std::string Lookups;
  for (const kemu::TLookupPutBack& Back : PutBack.PutBack) Lookups += (Lookups.empty() ? "" : "; ") + TableIds(Back);
  const bool One = PutBack.TasksKept == 1;
  const bool Users = PutBack.PutBack.back().Table == "Users";
  return std::to_string(PutBack.TasksKept) + (One ? " task names" : " tasks name") + " rows " +
         WhyMissing(PutBack, "the repair left out", "the file did not hold",
                    "the repair left out or the file did not hold") +
         "; so that " + (One ? "it stays" : "they stay") + " in KEMU's lists, a row whose text says it was " +
         WhyMissing(PutBack, "lost", "missing", "lost or missing") + " was put back under each number: " + Lookups +
         ". Rename these rows on their pages, or move the tasks to other rows in KEMU." + OfferedText(PutBack) +
         PrivateText(PutBack) + (Users ? " No one can log on as a user put back." : "");
}

std::string SettleRepairedLookups(qxl::TQXLDatabase& Db, const kemu::TLostInRepair& LostInRepair) {
  std::string Text;
  try {
    Text = PutBackText(kemu::PutBackLostLookups(Db, LostInRepair));
  } catch (...) {
    return "The rows that tasks name and the repaired file lacks could not be put back (" +
           gui::ExceptionMessage(std::current_exception()) +
           "): a task whose client, category, priority, state or user is missing is in none of KEMU's lists.";
  }
  try {
    if (!kemu::AnyUserCanLogOn(Db)) Text += (Text.empty() ? "" : " ") + std::string(NoUserCanLogOnText);
  } catch (...) {
    Text += (Text.empty() ? "" : " ") + std::string("Whether any user can log on to KEMU could not be read (") +
            gui::ExceptionMessage(std::current_exception()) + ").";
  }
  return Text;
}

}  // namespace manager
