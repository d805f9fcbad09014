/*
 * Each setup copies a lookup's text field and item query into the frame, initialises it on DbName,
 * and only then sets its list query.
 */
#include "user/forms/LookupFrames.h"

#include "user/logic/OptionsLogic.h"

namespace kemu {

void SetUpClientFrame(TfmComboBox& Frame, const std::string& DbName) {
  // Only the client frame lets the person type a value.
  Frame.SetEditable(true);
  Frame.DbFieldText = ClientLookup().FieldText;
  Frame.DbItemQuery = ClientLookup().ItemQuery;
  Frame.Init(DbName);
  Frame.SetList(ClientLookup().ListQuery);
}

void SetUpLookupFrame(TfmComboBox& Frame, int Index, const std::string& DbName, bool WithStar) {
  // at() throws std::out_of_range for an Index outside the lookup table.
  const TOptionsLookup& Lookup = OptionsLookups().at(static_cast<std::size_t>(Index));
  Frame.DbFieldText = Lookup.FieldText;
  Frame.DbItemQuery = Lookup.ItemQuery;
  Frame.Init(DbName);
  Frame.SetList(Lookup.ListQuery, WithStar);
}

}  // namespace kemu
