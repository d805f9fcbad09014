/*
 * Lists the Clients steps in their needed order: each column's NULLs are filled before MODIFY
 * makes it NOT NULL, so no NULL is left when the constraint is set.
 */
#include "manager/RestructureSteps.h"

#include "manager/ManagerTexts.h"

namespace manager {

// The last step shows Maker from ManagerTexts as its progress, where the others show their step
// number.
std::vector<TRestructureStep> RestructureSteps(bool ExtensionHasDefault) {
  return {
      {"Update empty client rows", "UPDATE Clients SET Client='-/-' WHERE Client IS NULL", "Update step: 1"},
      {"Update client structure", "ALTER TABLE Clients MODIFY (Client VARCHAR(80) NOT NULL);", "Update step: 2"},
      {"Update empty extension rows", "UPDATE Clients SET Extension=0 WHERE Extension IS NULL;", "Update step: 3"},
      {"Update extension structure",
       ExtensionHasDefault ? "ALTER TABLE Clients MODIFY (Extension BYTE NOT NULL);"
                           : "ALTER TABLE Clients MODIFY (Extension BYTE NOT NULL DEFAULT 1);",
       Maker},
  };
}

}  // namespace manager
