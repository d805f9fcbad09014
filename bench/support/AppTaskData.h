#pragma once
// The task database of a team as the application benchmark fills it: a given
// number of tasks, 50 users (the user 0 stands for "not assigned"), 500
// clients, the small lookup tables of the task list's workload, and a rich
// text memo of about 2 KB per task (task i owns memo i). Made from one seed,
// so that the engine's file and SQLite's hold the same rows; the expected
// answers of the views are counted from the rows themselves.
// Thread rule: made once per size, then only read.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/support/TaskListData.h"

namespace qxl::tasklist {

constexpr std::int32_t AppUserCount = 50;  // Ids 0 .. 49
constexpr std::size_t MemoBytes = 2048;

struct TAppData {
  std::vector<TLookup> Users, Clients, Categories, Priorities, States;
  std::vector<TTask> Tasks;  // Id = position + 1, Memo = Id

  explicit TAppData(std::int32_t TaskCount) {
    // The lookups of the task list's workload, with fewer users.
    const TTaskListData& Base = Data();
    Users.assign(Base.Users.begin(), Base.Users.begin() + AppUserCount);
    Clients = Base.Clients;
    Categories = Base.Categories;
    Priorities = Base.Priorities;
    States = Base.States;

    std::mt19937 rng(20261212);
    const platform::TDateTime first = platform::EncodeDate(2010, 1, 1);
    std::uniform_int_distribution<std::int32_t> day(0, 5000), span(1, 200), user(1, AppUserCount - 1),
        client(1, ClientCount), category(1, 10), priority(1, 5), state(1, 6), percent(0, 99), number(0, 99999),
        word(0, static_cast<std::int32_t>(SubjectWords().size()) - 1);
    Tasks.reserve(static_cast<std::size_t>(TaskCount));
    for (std::int32_t i = 1; i <= TaskCount; ++i) {
      TTask t;
      t.Id = i;
      t.Registered = first + day(rng);
      if (percent(rng) < 50) t.TargetDate = t.Registered + span(rng);
      t.Subject = SubjectWords()[static_cast<std::size_t>(word(rng))] + " item " + std::to_string(number(rng));
      t.Author = user(rng);
      t.Memo = i;
      t.Client = client(rng);
      t.Category = category(rng);
      t.Priority = priority(rng);
      t.Responsible = percent(rng) < 20 ? 0 : user(rng);
      t.State = percent(rng) < 70 ? 1 + state(rng) % 4 : 5 + state(rng) % 2;
      if (IsClosing(t.State)) t.Finished = t.Registered + span(rng);
      Tasks.push_back(std::move(t));
    }
  }

  bool IsClosing(std::int32_t StateId) const {
    return States[static_cast<std::size_t>(StateId - 1)].Extension >= ClosingExtension;
  }
  bool IsPrivate(std::int32_t CategoryId) const {
    return Categories[static_cast<std::size_t>(CategoryId - 1)].Private != 0;
  }

  std::int64_t OwnTasks(std::int32_t Me) const {
    return CountIf([&](const TTask& t) { return !t.Finished && t.Responsible == Me; });
  }
  std::int64_t UnassignedTasks(std::int32_t Me) const {
    return CountIf([&](const TTask& t) {
      return !t.Finished && t.Responsible == 0 && (!IsPrivate(t.Category) || t.Author == Me);
    });
  }
  std::int64_t AllOpenWithSubject(std::int32_t Me, const std::string& Prefix) const {
    return CountIf([&](const TTask& t) {
      return (!IsPrivate(t.Category) || t.Author == Me || t.Responsible == Me) && !IsClosing(t.State) &&
             t.Subject.compare(0, Prefix.size(), Prefix) == 0;
    });
  }

private:
  template <class TPred>
  std::int64_t CountIf(TPred Pred) const {
    std::int64_t n = 0;
    for (const TTask& t : Tasks) n += Pred(t);
    return n;
  }
};

// What a load by Id answered: the task's key and its author's name.
struct TLoaded {
  std::int64_t Id = 0;
  std::string Author;
};
// The keys an insert got for the memo row and the task.
struct TInserted {
  std::int64_t MemoId = 0;
  std::int64_t TaskId = 0;
};

// A memo as the memo editor stores it: rich text of MemoBytes bytes, its
// words drawn from a small vocabulary with the task's number as the seed
// (text compresses about as a person's notes do, not to nothing).
inline std::string MemoText(std::int32_t TaskId) {
  static const char* const Words[] = {"printer", "order",  "the",     "customer", "called",  "about", "invoice",
                                      "server",  "backup", "failed",  "again",    "please",  "check", "network",
                                      "driver",  "update", "monday",  "office",   "meeting", "new",   "licence",
                                      "mail",    "from",   "support", "waiting",  "answer",  "and",   "install"};
  std::mt19937 rng(static_cast<std::uint32_t>(TaskId));
  std::uniform_int_distribution<std::size_t> pick(0, std::size(Words) - 1), style(0, 15);
  const std::string head =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
      "\\viewkind4\\uc1\\pard\\f0\\fs20 Task " + std::to_string(TaskId) + ":\\par\r\n";
  const std::string tail = "\\par\r\n}\r\n";
  std::string text = head;
  while (text.size() + tail.size() < MemoBytes) {
    const std::size_t s = style(rng);
    std::string w = Words[pick(rng)];
    if (s == 0) w = "\\b " + w + "\\b0";
    else if (s == 1) w += ".\\par\r\n";
    text += w + ' ';
  }
  text.resize(MemoBytes - tail.size(), ' ');
  return text + tail;
}

}  // namespace qxl::tasklist
