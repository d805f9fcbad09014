/*
 * Supplies the options box's fixed lookup queries, the words for lists of defaults that were not
 * read, and the copy between the box's values and the user's settings record. OptionsFromSetting
 * reads the seven values out of the record; SaveToSetting returns a closure that writes them back
 * and saves the record, raising EUserFailure when the save is refused.
 */
#include "user/logic/OptionsLogic.h"

#include "user/logic/UserFailure.h"
#include "user/settings/UserSetting.h"

namespace kemu {

const std::vector<TOptionsLookup>& OptionsLookups() {
  // Built once, on the first call, and handed out by reference. Each item query takes an id for
  // %d, and each list query keeps only rows of positive extension. The responsible user's lookup
  // reads the Name column of Users.
  static const std::vector<TOptionsLookup> Lookups = {
      {"Category", "SELECT * FROM Categories WHERE Id = %d",
       "SELECT * FROM Categories WHERE Extension > 0 ORDER BY Extension ASC"},
      {"Priority", "SELECT * FROM Priorities WHERE Id = %d",
       "SELECT * FROM Priorities WHERE Extension > 0 ORDER BY Extension ASC"},
      {"Name", "SELECT * FROM Users WHERE Id = %d", "SELECT * FROM Users WHERE Extension > 0 ORDER BY Name ASC"},
      {"State", "SELECT * FROM States WHERE Id = %d",
       "SELECT * FROM States WHERE Extension > 0 ORDER BY Extension ASC"},
  };
  return Lookups;
}

const TOptionsLookup& ClientLookup() {
  // Unlike the other lists, only clients whose extension is exactly 1 are listed.
  static const TOptionsLookup Clients = {"Client", "SELECT * FROM Clients WHERE Id = %d",
                                         "SELECT * FROM Clients WHERE Extension = 1 ORDER BY Client ASC"};
  return Clients;
}

std::string ListsNotReadText(const std::vector<std::string>& Fields, const std::string& Cause) {
  std::string Names;
  // Joins the names: ["priority", "state", "category"] gives "priority, state and category", two
  // give "priority and state", and one stays alone.
  for (std::size_t i = 0; i < Fields.size(); ++i)
    Names += (i == 0 ? "" : i + 1 == Fields.size() ? " and " : ", ") + Fields[i];
  // The singular wording is used only for exactly one field; an empty Fields takes the plural
  // branch with no name in it.
  const std::string Text = Fields.size() == 1
                               ? "The " + Names + " list was not read: its stored default is kept."
                               : "The " + Names + " lists were not read: their stored defaults are kept.";
  // The cause follows after one space, and only when it is not empty.
  return Cause.empty() ? Text : Text + " " + Cause;
}

TOptionsValues OptionsFromSetting(const TUserSetting& Setting) {
  TOptionsValues values;
  values.ReloadOnActivate = Setting.ReloadOnActivate();
  values.AutoSave = Setting.AutoSave();
  values.LastSavedClient = Setting.LastSavedClient();
  values.CategoryItemId = Setting.CategoryItemId();
  values.PriorityItemId = Setting.PriorityItemId();
  values.ResponsibleItemId = Setting.ResponsibleItemId();
  values.StateItemId = Setting.StateItemId();
  return values;
}

TOptionsSave SaveToSetting(TUserSetting& Setting) {
  // The closure holds Setting by reference, so Setting must outlive it. All seven values are
  // written even when none changed, and the record is saved each time.
  return [&Setting](const TOptionsValues& Values) {
    Setting.SetReloadOnActivate(Values.ReloadOnActivate);
    Setting.SetAutoSave(Values.AutoSave);
    Setting.SetLastSavedClient(Values.LastSavedClient);
    Setting.SetCategoryItemId(Values.CategoryItemId);
    Setting.SetPriorityItemId(Values.PriorityItemId);
    Setting.SetResponsibleItemId(Values.ResponsibleItemId);
    Setting.SetStateItemId(Values.StateItemId);
    // A refused save reaches the options box's OK as EUserFailure.
    if (!Setting.Save()) throw EUserFailure(SettingsNotStoredText);
  };
}

}  // namespace kemu
