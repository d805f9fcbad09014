#pragma once
// The task editor's five lookup frames set up on the database: the client
// frame (editable, the clients of extension 1) and the category, priority,
// responsible and state frames on the lists the options box offers. Their
// rows are read once the person logs on (ReadList), so that a table another
// program holds is asked about with the log-on's other reads.
// Thread rule: the GUI thread.
#include <string>

#include "user/forms/ComboBoxFrame.h"

namespace kemu {

void SetUpClientFrame(TfmComboBox& Frame, const std::string& DbName);
// Index 0 to 3: category, priority, responsible, state; a "*" item first
// for WithStar.
void SetUpLookupFrame(TfmComboBox& Frame, int Index, const std::string& DbName, bool WithStar = false);

}  // namespace kemu
