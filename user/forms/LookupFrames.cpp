#include "user/forms/LookupFrames.h"

#include "user/logic/OptionsLogic.h"

namespace kemu {

void SetUpClientFrame(TfmComboBox& Frame, const std::string& DbName)
{
  Frame.SetEditable(true);
  Frame.DbFieldText = "Client";
  Frame.DbItemQuery = ClientItemSql;
  Frame.Init(DbName);
  Frame.LoadActiveItems(ClientListSql);
}

void SetUpLookupFrame(TfmComboBox& Frame, int Index, const std::string& DbName)
{
  const TOptionsLookup& Lookup = OptionsLookups().at(static_cast<std::size_t>(Index));
  Frame.DbFieldText = Lookup.FieldText;
  Frame.DbItemQuery = Lookup.ItemQuery;
  Frame.Init(DbName);
  Frame.LoadActiveItems(Lookup.ListQuery);
}

}  // namespace kemu
