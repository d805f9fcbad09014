/*
 * Turns what kemu::PutBackLostLookups put back into the repair box's paragraph, and adds the check
 * that anyone can still log on. SettleRepairedLookups runs PutBackLostLookups on the open database
 * and hands its result to PutBackText. It then appends NoUserCanLogOnText when
 * kemu::AnyUserCanLogOn says no. Each of the two steps catches its own failure and says it in the
 * text. PutBackText builds one long sentence from small helpers that pick singular or plural by
 * the counts of tasks and rows, name the ids of each table, and add the lines on offered rows,
 * states and private categories.
 */
#include "manager/RepairedLookups.h"

#include <algorithm>
#include <exception>

#include "engine/datasets/components/QXLDatabase.h"
#include "gui/ExceptionGuard.h"

namespace manager {

namespace {

// Joins the ids with ", ": {1, 2} gives "1, 2"; an empty list gives "".
std::string IdList(const std::vector<std::int32_t>& Ids) {
  std::string List;
  for (const std::int32_t Id : Ids) List += (List.empty() ? "" : ", ") + std::to_string(Id);
  return List;
}

// Only the trailing "y" rule and a plain "s" are known: "category" gives "categories", "client"
// gives "clients"; any other plural also comes out with an "s" added.
std::string Plural(const std::string& Noun) {
  return Noun.ends_with("y") ? Noun.substr(0, Noun.size() - 1) + "ies" : Noun + "s";
}

// Only exactly one id takes the singular; zero ids take the plural.
std::string NounFor(const kemu::TLookupPutBack& Back) { return Back.Ids.size() == 1 ? Back.Noun : Plural(Back.Noun); }

// "clients 1, 2", "user 0".
std::string TableIds(const kemu::TLookupPutBack& Back) { return NounFor(Back) + " " + IdList(Back.Ids); }

// "a, b and c".
std::string Listed(const std::vector<std::string>& Words) {
  // {"a"} gives "a", {"a", "b"} gives "a and b", and an empty list gives "".
  std::string Text;
  for (std::size_t I = 0; I < Words.size(); ++I)
    Text += (I == 0 ? "" : I + 1 == Words.size() ? " and " : ", ") + Words[I];
  return Text;
}

// Whether the repair left them out, or the file did not hold them.
std::string WhyMissing(const kemu::TLostLookups& PutBack, const char* Lost, const char* Missing, const char* Both) {
  bool AnyLost = false, AnyMissing = false;
  // Each entry sets one flag by its LostInRepair; PutBackText calls this only on a non-empty list,
  // so at least one flag is set there.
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
  // Clients {3} with Priorities {1, 2} gives " The client and priorities put back are offered for
  // new tasks."
  return " The " + Listed(Nouns) + " put back " + (Rows == 1 ? "is" : "are") + " offered for new tasks.";
}

// "state 4", "states 1, 2 and 3".
std::string States(const std::vector<std::int32_t>& Ids) {
  std::vector<std::string> Numbers;
  for (const std::int32_t Id : Ids) Numbers.push_back(std::to_string(Id));
  return (Ids.size() == 1 ? "state " : "states ") + Listed(Numbers);
}

// How the states put back are offered: open where an open task names them,
// so that a new task takes an open state; closing where only finished tasks
// do.
std::string StatesText(const kemu::TLostLookups& PutBack) {
  // Only the first States entry is described, since the loop returns on it.
  for (const kemu::TLookupPutBack& Back : PutBack.PutBack) {
    if (Back.Table != "States") continue;
    std::vector<std::int32_t> Open;
    // Open keeps the ids that Closing does not hold: Ids {1, 2, 3} with Closing {3} gives " Of the
    // states put back, states 1 and 2, which open tasks name, are open states offered for new
    // tasks, and state 3, which only finished tasks name, is a closing one."
    for (const std::int32_t Id : Back.Ids)
      if (std::find(Back.Closing.begin(), Back.Closing.end(), Id) == Back.Closing.end()) Open.push_back(Id);
    const std::string OpenText = Open.size() == 1 ? ", which an open task names, is an open state offered for new tasks"
                                                  : ", which open tasks name, are open states offered for new tasks";
    const std::string ClosingText = Back.Closing.size() == 1 ? ", which only finished tasks name, is a closing one"
                                                             : ", which only finished tasks name, are closing ones";
    if (Back.Closing.empty()) return " The " + States(Open) + " put back" + OpenText + ".";
    if (Open.empty()) return " The " + States(Back.Closing) + " put back" + ClosingText + ".";
    return " Of the states put back, " + States(Open) + OpenText + ", and " + States(Back.Closing) + ClosingText + ".";
  }
  return "";
}

// Only the first Categories entry is read, and the singular or plural follows its own count of
// ids.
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
  // Nothing put back gives "", so SettleRepairedLookups then holds at most the log-on sentence.
  if (PutBack.PutBack.empty()) return "";
  std::string Lookups;
  std::size_t Rows = 0;
  // Joins each table's noun and ids with "; ", e.g. "clients 1, 2; user 0", while Rows counts the
  // ids of all tables.
  for (const kemu::TLookupPutBack& Back : PutBack.PutBack) {
    Lookups += (Lookups.empty() ? "" : "; ") + TableIds(Back);
    Rows += Back.Ids.size();
  }
  const bool OneTask = PutBack.TasksKept == 1;
  const bool OneRow = Rows == 1;
  // Only the last entry is checked, so the log-on sentence is added where the Users table comes
  // last in PutBack.
  const bool Users = PutBack.PutBack.back().Table == "Users";
  // TasksKept 1 and client 4 lost in the repair give "1 task names a row the repair left out; so
  // that it stays in KEMU's lists, a row whose text says it was lost was put back under its
  // number: client 4. Rename this row on its page, or move the task to another row in KEMU. The
  // client put back is offered for new tasks."
  return std::to_string(PutBack.TasksKept) + (OneTask ? " task names " : " tasks name ") +
         (OneRow ? "a row " : "rows ") +
         WhyMissing(PutBack, "the repair left out", "the file did not hold",
                    "the repair left out or the file did not hold") +
         "; so that " + (OneTask ? "it stays" : "they stay") + " in KEMU's lists, a row whose text says it was " +
         WhyMissing(PutBack, "lost", "missing", "lost or missing") + " was put back under " +
         (OneRow ? "its number: " : "each number: ") + Lookups + ". " +
         (OneRow ? "Rename this row on its page" : "Rename these rows on their pages") + ", or move the " +
         (OneTask ? "task" : "tasks") + " to " + (OneRow ? "another row" : "other rows") + " in KEMU." +
         OfferedText(PutBack) + StatesText(PutBack) + PrivateText(PutBack) +
         (Users ? " No one can log on as a user put back." : "");
}

std::string SettleRepairedLookups(qxl::TQXLDatabase& Db, const kemu::TLostInRepair& LostInRepair) {
  std::string Text;
  try {
    // A failure here returns at once with its own sentence, so the log-on check does not run then.
    Text = PutBackText(kemu::PutBackLostLookups(Db, LostInRepair));
  } catch (...) {
    return "The rows that tasks name and the repaired file lacks could not be put back (" +
           gui::ExceptionMessage(std::current_exception()) +
           "): a task whose client, category, priority, state or user is missing is in none of KEMU's lists.";
  }
  try {
    // Runs after the put-back, on the file as it then is; its sentence is joined to any earlier
    // text with a blank.
    if (!kemu::AnyUserCanLogOn(Db)) Text += (Text.empty() ? "" : " ") + std::string(NoUserCanLogOnText);
  } catch (...) {
    // A failed check keeps the put-back text and adds why it could not be read.
    Text += (Text.empty() ? "" : " ") + std::string("Whether any user can log on to KEMU could not be read (") +
            gui::ExceptionMessage(std::current_exception()) + ").";
  }
  return Text;
}

}  // namespace manager
