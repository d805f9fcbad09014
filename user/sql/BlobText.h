#pragma once
// A BLOB column's bytes as a string, read and written whole through the
// dataset's BLOB stream (a BLOB field has no text value of its own).
// Thread rule: the dataset's thread.
#include <string>

namespace qxl {
class TDataSet;
class TField;
}  // namespace qxl

namespace kemu {

std::string ReadBlobText(qxl::TDataSet& DataSet, qxl::TField& Field);
// The dataset must be in edit or insert state.
void WriteBlobText(qxl::TDataSet& DataSet, qxl::TField& Field, const std::string& Text);

}  // namespace kemu
