#pragma once
// The user's settings record spelled out byte by byte, as a test writes it
// into the user's Memos row before a session and expects it there after:
// entries of a 32-bit tag, a 32-bit length and the value, little endian; a
// column layout as "QXCL", version 1, the count, then per column its field
// name and title (each a length and UTF-8 bytes) and its width. Written here
// and not through the program's own encoders, so that a fault in those shows.
// Thread rule: plain values.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLBLOBStream.h"
#include "engine/sql/query/QXLQuery.h"

namespace kemu::testing {

using TRecordBytes = std::vector<std::uint8_t>;

inline void PutLittleEndian32(TRecordBytes& Out, std::uint32_t Value) {
  for (int Shift = 0; Shift < 32; Shift += 8) Out.push_back(static_cast<std::uint8_t>(Value >> Shift));
}

// A grid's columns: field name, title, width.
struct TSeedColumn {
  std::string Field, Title;
  std::uint32_t Width;
};

inline TRecordBytes LayoutBytes(const std::vector<TSeedColumn>& Columns) {
  TRecordBytes Out{'Q', 'X', 'C', 'L', 1, 0};
  PutLittleEndian32(Out, static_cast<std::uint32_t>(Columns.size()));
  for (const TSeedColumn& C : Columns) {
    for (const std::string* Text : {&C.Field, &C.Title}) {
      PutLittleEndian32(Out, static_cast<std::uint32_t>(Text->size()));
      Out.insert(Out.end(), Text->begin(), Text->end());
    }
    PutLittleEndian32(Out, C.Width);
  }
  return Out;
}

// The record built entry by entry, in the order the program writes them.
class TRecordWriter {
public:
  TRecordWriter& Entry(std::int32_t Tag, const TRecordBytes& Value) {
    PutLittleEndian32(FBytes, static_cast<std::uint32_t>(Tag));
    PutLittleEndian32(FBytes, static_cast<std::uint32_t>(Value.size()));
    FBytes.insert(FBytes.end(), Value.begin(), Value.end());
    return *this;
  }
  TRecordWriter& Flag(std::int32_t Tag, bool Value) { return Entry(Tag, {static_cast<std::uint8_t>(Value)}); }
  TRecordWriter& Number(std::int32_t Tag, std::int32_t Value) { return Numbers(Tag, {Value}); }
  TRecordWriter& Numbers(std::int32_t Tag, const std::vector<std::int32_t>& Values) {
    TRecordBytes Bytes;
    for (std::int32_t Value : Values) PutLittleEndian32(Bytes, static_cast<std::uint32_t>(Value));
    return Entry(Tag, Bytes);
  }
  const TRecordBytes& Bytes() const { return FBytes; }

private:
  TRecordBytes FBytes;
};

inline std::uint32_t GetLittleEndian32(const TRecordBytes& In, std::size_t At) {
  std::uint32_t Value = 0;
  for (std::size_t i = 0; i < 4 && At + i < In.size(); ++i) Value |= std::uint32_t{In[At + i]} << (8 * i);
  return Value;
}

// The record as lines "tag: value bytes" for a readable difference; what
// does not make a whole entry is shown as it is.
inline std::vector<std::string> RecordEntries(const TRecordBytes& Record) {
  std::vector<std::string> Lines;
  std::size_t At = 0;
  while (At + 8 <= Record.size()) {
    const std::uint32_t Tag = GetLittleEndian32(Record, At), Length = GetLittleEndian32(Record, At + 4);
    if (Length > Record.size() - At - 8) break;
    std::string Line = std::to_string(Tag) + ":";
    for (std::size_t i = At + 8; i < At + 8 + Length; ++i) {
      const std::uint8_t B = Record[i];
      static constexpr char Hex[] = "0123456789ABCDEF";
      if (B >= 0x20 && B < 0x7F && B != '\\')
        Line += static_cast<char>(B);
      else
        Line += std::string("\\") + Hex[B >> 4] + Hex[B & 15];
    }
    Lines.push_back(Line);
    At += 8 + Length;
  }
  if (At < Record.size()) Lines.push_back("rest of " + std::to_string(Record.size() - At) + " bytes");
  return Lines;
}

// The Text of Memos row Id on database DatabaseName, through SQL.
inline TRecordBytes ReadMemoBytes(const std::string& DatabaseName, std::int32_t Id) {
  qxl::TQXLQuery Q;
  Q.SetDatabaseName(DatabaseName);
  Q.SetSQL({"SELECT Text FROM Memos WHERE Id = " + std::to_string(Id)});
  Q.Open();
  if (Q.Eof()) return {};
  qxl::TQXLBLOBStream Stream(Q.Fields(0), qxl::bmRead);
  TRecordBytes Bytes(static_cast<std::size_t>(Stream.GetSize()));
  if (!Bytes.empty()) Stream.Read(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  return Bytes;
}

inline void WriteMemoBytes(const std::string& DatabaseName, std::int32_t Id, const TRecordBytes& Bytes) {
  qxl::TQXLQuery Q;
  Q.SetDatabaseName(DatabaseName);
  Q.SetSQL({"SELECT * FROM Memos WHERE Id = " + std::to_string(Id)});
  Q.SetRequestLive(true);
  Q.Open();
  Q.Edit();
  {
    qxl::TQXLBLOBStream Stream(Q.FieldByName("Text"), qxl::bmWrite);
    Stream.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  }
  Q.Post();
}

}  // namespace kemu::testing
