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

// "clients 1, 2", "user 0".
std::string TableIds(const kemu::TLookupPutBack& Back) {
  return Back.Noun + (Back.Ids.size() == 1 ? " " : "s ") + IdList(Back.Ids);
}

}  // namespace

std::string PutBackText(const kemu::TLostLookups& PutBack) {
  if (PutBack.PutBack.empty()) return "";
  std::string Lookups;
  for (const kemu::TLookupPutBack& Back : PutBack.PutBack) Lookups += (Lookups.empty() ? "" : "; ") + TableIds(Back);
  const bool One = PutBack.TasksKept == 1;
  const bool Users = PutBack.PutBack.back().Table == "Users";
  return std::to_string(PutBack.TasksKept) + (One ? " task names" : " tasks name") +
         " rows the repair left out; so that " + (One ? "it stays" : "they stay") +
         " in KEMU's lists, a row whose text says it was lost was put back under each number: " + Lookups +
         ". Rename these rows on their pages, or move the tasks to other rows in KEMU." +
         (Users ? " No one can log on as a user put back." : "");
}

std::string SettleRepairedLookups(qxl::TQXLDatabase& Db) {
  std::string Text;
  try {
    Text = PutBackText(kemu::PutBackLostLookups(Db));
  } catch (...) {
    return "The rows that tasks name and the repair left out could not be put back (" +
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
