/*
 * Adds demonstration rows on top of a seeded database: two users, four clients, a category with a
 * template and twelve tasks. SeedDemoRows first builds key lists of users, clients and categories.
 * A task's integer fields are positions in these lists, or in the seed's priorities and states.
 * Each task's description memo is inserted just before its task row. Every statement goes through
 * the one TTaskSqlWriter, so the keys that Insert and InsertMemo return are exactly the keys the
 * task rows reference.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "Common/TaskSeed.h"
#include "Common/TaskSqlWriter.h"

namespace kemu {

namespace {

// The key of the password "kemu": MD5 of its Windows-1252 bytes in upper-case
// hexadecimal, as the login compares it.
constexpr const char* ChiefPwdKey = "555D34EEF9A7C1FC032208B6AA1D4E81";

// A description as the rich-edit control writes it: 7-bit RTF, paragraphs
// ended by \par.
std::string Rtf(const std::string& Body) {
  // Wraps Body in a fixed header that declares code page 1252 and a single Tahoma font at size 16
  // half-points. It closes with one \par. Body may carry its own control words, such as \b or a \'
  // hex escape for a code-page byte.
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}}\r\n"
         "\\viewkind4\\uc1\\pard\\f0\\fs16 " +
         Body + "\\par\r\n}\r\n";
}

// One demo task. Dates are text literals quoted as given. An empty TargetDate is written as '' and
// also sets TargetDateSet to 0.
struct TDemoTask {
  const char* Subject;
  const char* Registered;
  const char* TargetDate;                                      // empty: none
  int Author, Responsible, Client, Category, Priority, State;  // indexes into the demo's key lists
  const char* Finished;                                        // empty: open
  const char* Description;
};

// Users: 0 nobody, 1 demo, 2 chief, 3 Max. Clients: 0 "-", then the demo's
// own. States: 3 is the closing one.
constexpr TDemoTask Tasks[] = {
    {"Install the new printer", "02.11.2026", "20.11.2026", 1, 1, 1, 0, 1, 1, "",
     "Printer in room 2.14, \\b driver\\b0  from the vendor's disc."},
    {"Call back about the invoice", "03.11.2026", "", 2, 1, 2, 1, 0, 0, "", "Invoice 4711 was paid twice."},
    {"Order toner", "04.11.2026", "", 1, 0, 0, 0, 2, 0, "", "Black and cyan, two each."},
    {"Update the price list", "05.11.2026", "30.11.2026", 2, 3, 3, 1, 1, 2, "", "New prices valid from January."},
    {"Check backup of the server", "06.11.2026", "", 2, 0, 0, 2, 0, 0, "",
     "The nightly job reported \\i warnings\\i0 ."},
    {"Fix login of the shop", "07.11.2026", "10.11.2026", 1, 2, 1, 3, 0, 3, "12.11.2026",
     "Password reset mail did not arrive."},
    {"Move the archive boxes", "09.11.2026", "", 3, 3, 0, 0, 2, 3, "16.11.2026", "To the basement, shelf C."},
    {"Prepare the garden offer", "10.11.2026", "01.12.2026", 2, 2, 3, 1, 1, 1, "", "Hedges, lawn and the pond."},
    {"Print the monthly report", "12.11.2026", "", 1, 1, 0, 2, 1, 0, "", "For the meeting on Friday."},
    {"Replace the keyboard", "13.11.2026", "", 3, 0, 2, 1, 2, 2, "", "Keys \\'e4 and \\'f6 stick."},
    {"Answer the complaint", "16.11.2026", "18.11.2026", 2, 1, 4, 1, 0, 3, "17.11.2026", "Delivery came a week late."},
    {"Sort the old client files", "18.11.2026", "", 1, 2, 4, 0, 2, 1, "", "Keep ten years, shred the rest."},
};

std::string N(std::int32_t Value) { return std::to_string(Value); }
// An empty date becomes the literal '' rather than NULL; any other date goes through SqlQuoted.
std::string DateLiteral(const char* Date) { return *Date ? SqlQuoted(Date) : std::string("''"); }

// Returns the new user's key from Writer.Insert. An empty PwdKey is stored as NULL. With
// WithSettings an empty memo is made first and its number goes into Setting_Id; without it
// Setting_Id is NULL.
std::int32_t AddUser(TTaskSqlWriter& Writer, const std::string& Name, std::int32_t Extension, const std::string& PwdKey,
                     bool WithSettings) {
  const std::string Settings = WithSettings ? N(Writer.InsertMemo("")) : std::string("NULL");
  return Writer.Insert("Users", "INSERT INTO Users(Name, Extension, PwdKey, Setting_Id) VALUES(" + SqlQuoted(Name) +
                                    ", " + N(Extension) + ", " + (PwdKey.empty() ? "NULL" : SqlQuoted(PwdKey)) + ", " +
                                    Settings + ")");
}

std::vector<std::int32_t> AddClients(TTaskSqlWriter& Writer, std::int32_t NoClient) {
  // Position 0 holds the seed's "-" client, so a task's client index 0 means no client. The four
  // clients added here follow at positions 1 to 4, in insertion order.
  std::vector<std::int32_t> Ids{NoClient};
  // Inserted with the name only, so the rank comes from the column's default.
  Ids.push_back(Writer.Insert("Clients", "INSERT INTO Clients(Client) VALUES('Acme Ltd')"));
  Ids.push_back(Writer.Insert("Clients", "INSERT INTO Clients(Client) VALUES('Baker & Sons')"));
  // This name holds an apostrophe, so it is passed through SqlQuoted rather than written as a
  // plain literal.
  Ids.push_back(Writer.Insert("Clients",
                              "INSERT INTO Clients(Client, Extension) VALUES(" + SqlQuoted("O'Neill Garden") + ", 2)"));
  // Inactive: no longer offered, its tasks still listed.
  Ids.push_back(Writer.Insert("Clients", "INSERT INTO Clients(Client, Extension) VALUES('Old Mill', 0)"));
  return Ids;
}

// The template memo is stored first because the category row needs its number in Template_Id. The
// returned key becomes position 3 of the demo's category list.
std::int32_t AddTemplateCategory(TTaskSqlWriter& Writer) {
  const std::int32_t Template = Writer.InsertMemo(
      Rtf("\\b Steps to reproduce:\\b0\\par\r\n1. \\par\r\n\\b Expected:\\b0\\par\r\n\\b Seen:\\b0 "));
  return Writer.Insert("Categories",
                       "INSERT INTO Categories(Category, Private, Extension, Template_Id) "
                       "VALUES('Bug report', 0, 40, " +
                           N(Template) + ")");
}

void AddTask(TTaskSqlWriter& Writer, const TDemoTask& T, const std::vector<std::int32_t>& Users,
             const std::vector<std::int32_t>& Clients, const std::vector<std::int32_t>& Categories,
             const TTaskSeedIds& Ids) {
  const std::int32_t Memo = Writer.InsertMemo(Rtf(T.Description));
  // List.at throws std::out_of_range for an index past the list, instead of reading beyond it.
  const auto At = [](const std::vector<std::int32_t>& List, int Index) {
    return N(List.at(static_cast<std::size_t>(Index)));
  };
  // Every task gets UpdateCounter 0 and RegisteredSet 1. Take the first task: Author 1 and
  // Responsible 1 both map to Users[1], the seed's demo user, and State 1 maps to the seed's
  // second state.
  Writer.Exec(
      "INSERT INTO TaskList(UpdateCounter, Registered, RegisteredSet, TargetDate, TargetDateSet, Finished, Subject, "
      "Author_Id, Memo_Id, Client_Id, Category_Id, Priority_Id, Responsible_Id, State_Id) VALUES(0, " +
      SqlQuoted(T.Registered) + ", 1, " + DateLiteral(T.TargetDate) + ", " + (*T.TargetDate ? "1" : "0") + ", " +
      DateLiteral(T.Finished) + ", " + SqlQuoted(T.Subject) + ", " + At(Users, T.Author) + ", " + N(Memo) + ", " +
      At(Clients, T.Client) + ", " + At(Categories, T.Category) + ", " + At(Ids.Priorities, T.Priority) + ", " +
      At(Users, T.Responsible) + ", " + At(Ids.States, T.State) + ")");
}

}  // namespace

void SeedDemoRows(TTaskSqlWriter& Writer, const TTaskSeedIds& Ids) {
  // The order fixes what task indexes mean: 0 is the seed's user 0 and 1 is demo. Position 2 is
  // chief, with a key and a settings memo, and position 3 is Max, with neither. A braced list
  // evaluates left to right, so chief is inserted before Max.
  const std::vector<std::int32_t> Users{Ids.NobodyUser, Ids.DemoUser, AddUser(Writer, "chief", 2, ChiefPwdKey, true),
                                        AddUser(Writer, "Max", 1, "", false)};
  const std::vector<std::int32_t> Clients = AddClients(Writer, Ids.NoClient);
  // A copy, so the template category can be appended after the seed's three. The tasks whose
  // Category is 3 point at it.
  std::vector<std::int32_t> Categories = Ids.Categories;
  Categories.push_back(AddTemplateCategory(Writer));
  for (const TDemoTask& T : Tasks) AddTask(Writer, T, Users, Clients, Categories, Ids);
}

}  // namespace kemu
