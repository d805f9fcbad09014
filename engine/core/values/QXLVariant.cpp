/*
 * Holds one value of an engine base type as a block of bytes with a type, a size and a NULL flag.
 * The block is either owned (taken from the memory manager and freed on release) or linked
 * (another's buffer, only read). The typed getters and setters go through GetFixed and SetFixed
 * into GetValue and SetValue, which use the bytes as they are when the type matches and otherwise
 * go through ConvertData. Texts take the 8-bit or wide paths. ReleaseData, Cast and the move
 * members free the old pointer only when it was not linked. Compare hands both values to
 * CompareData.
 */
#include "engine/core/values/QXLVariant.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLMemoryManager.h"
#include "engine/core/containers/QXLOwnedBlock.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLValueText.h"
#include "platform/CodePage.h"

namespace qxl {

namespace {

// With no zero, find gives npos and substr keeps the whole view.
std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

std::u16string_view UpToZero(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

}  // namespace

TQXLVariant::TQXLVariant(TQXLBaseFieldType DataType) : FDataType(DataType) {}

TQXLVariant::~TQXLVariant() {
  try {
    ReleaseData();
  } catch (...) {
    // A damaged block cannot be reported from a destructor; it is freed anyway.
  }
}

// The moved-from value is left a NULL with no block, size 0 and not linked, so its destructor
// frees nothing; its type is kept.
TQXLVariant::TQXLVariant(TQXLVariant&& Other) noexcept
    : FDataType(Other.FDataType),
      FDataSize(std::exchange(Other.FDataSize, 0)),
      FPData(std::exchange(Other.FPData, nullptr)),
      FIsDataLinked(std::exchange(Other.FIsDataLinked, false)),
      FIsNull(std::exchange(Other.FIsNull, true)) {}

TQXLVariant& TQXLVariant::operator=(TQXLVariant&& Other) noexcept {
  if (this != &Other) {
    // Move assignment is noexcept, so an error releasing the old block is dropped here rather than
    // thrown.
    try {
      ReleaseData();
    } catch (...) {
    }
    FDataType = Other.FDataType;
    FDataSize = std::exchange(Other.FDataSize, 0);
    FPData = std::exchange(Other.FPData, nullptr);
    FIsDataLinked = std::exchange(Other.FIsDataLinked, false);
    FIsNull = std::exchange(Other.FIsNull, true);
  }
  return *this;
}

void TQXLVariant::ReleaseData() {
  // The pointer and the linked flag are taken and reset before the free, so if FreeAndNillMem
  // throws, the value already holds nothing and a later release does not free the block again.
  // FIsNull is left as it was.
  void* data = std::exchange(FPData, nullptr);
  const bool owned = !std::exchange(FIsDataLinked, false);
  FDataSize = 0;
  if (data && owned) QXLMemoryManager().FreeAndNillMem(data);
}

void TQXLVariant::Clear(TQXLBaseFieldType DataType) {
  // Type and NULL are set before the release, so the value reads as NULL even when the release
  // throws.
  FDataType = DataType;
  FIsNull = true;
  ReleaseData();
}

// Only the flag changes: the type argument is ignored and the block is kept, so a later SetValue
// of the same fixed type can write into it in place.
void TQXLVariant::SetNull(TQXLBaseFieldType /*DataType*/) { FIsNull = true; }

void TQXLVariant::SetDataType(TQXLBaseFieldType Value) {
  // A NULL that still holds a block, as SetNull leaves one, has it released through Clear;
  // otherwise only the type changes.
  if (IsNull()) {
    if (FPData)
      Clear(Value);
    else
      FDataType = Value;
    return;
  }
  try {
    Cast(Value);
  } catch (const EQXLException& e) {
    // Only a value that does not convert becomes NULL; running out of memory
    // or a damaged block is no answer about the value.
    if (e.NativeError != 30051 && e.NativeError != 30052) throw;
    Clear(Value);
  }
}

void TQXLVariant::Assign(const TQXLVariant& Source, bool CopyDataFlag) {
  if (&Source == this) return;
  Clear(Source.FDataType);
  FDataSize = Source.FDataSize;
  FIsNull = Source.IsNull();
  if (FIsNull) return;
  // With CopyDataFlag false this value reads Source's block, which Source frees on its own
  // release; with true it gets an owned copy of FDataSize bytes.
  if (CopyDataFlag) {
    FPData = QXLMemoryManager().GetMem(FDataSize);
    std::memcpy(FPData, Source.FPData, static_cast<std::size_t>(FDataSize));
  } else {
    FPData = Source.FPData;
    FIsDataLinked = true;
  }
}

void TQXLVariant::SetData(const void* Buffer, std::int32_t Size, TQXLBaseFieldType DataType, bool CopyDataFlag) {
  // Every value holds at least one byte (text its terminator): no buffer or
  // no size gives a NULL, never a size that a copy or a stream would trust.
  if (!Buffer || Size <= 0) {
    Clear(DataType);
    return;
  }
  // Clear drops any owned block first, so the linked buffer never replaces an owned one without
  // freeing it.
  if (!CopyDataFlag) {
    Clear(DataType);
    // Linked data is only read through this value, never written.
    FPData = const_cast<void*>(Buffer);
    FIsDataLinked = true;
  } else {
    // The held block is reused only when it is owned and of the same size; a linked block is never
    // written into, and Clear releases it instead.
    if (!FPData || FIsDataLinked || FDataSize != Size) {
      Clear(DataType);
      FPData = QXLMemoryManager().GetMem(Size);
    }
    std::memcpy(FPData, Buffer, static_cast<std::size_t>(Size));
    FIsDataLinked = false;
  }
  FDataType = DataType;
  FDataSize = Size;
  FIsNull = false;
}

bool TQXLVariant::CopyDataToAddress(void* Buffer, std::int32_t MaxSize) const {
  if (IsNull()) return false;
  // MaxSize -1 means no limit. A smaller MaxSize raises 20056 before any byte is written.
  if (MaxSize != -1 && MaxSize < FDataSize) throw EQXLException(20056, "Buffer size exceeded");
  // A text of at most one byte is only its terminator: an empty text copies nothing and returns
  // false, as a NULL does.
  if (IsStringDataType() && FDataSize <= 1) return false;
  std::memcpy(Buffer, FPData, static_cast<std::size_t>(FDataSize));
  return true;
}

std::int32_t TQXLVariant::StrLen() const {
  if (IsNull() || !IsStringDataType()) return -1;
  // Characters without the terminator: a wide text of 10 bytes gives 10 / 2 - 1 = 4, an 8-bit text
  // of 5 bytes gives 4.
  return IsWideStringDataType() ? FDataSize / 2 - 1 : FDataSize - 1;
}

void TQXLVariant::SetValue(TQXLBaseFieldType Type, const void* Bytes, std::int32_t Size, bool IsEmptyText) {
  // Fast path: the same fixed-size type in an owned block of the same size is overwritten in
  // place, with no allocation.
  if (FDataType == Type && FPData && !FIsDataLinked && !qxl::IsStringBaseFieldType(Type) && FDataSize == Size) {
    std::memcpy(FPData, Bytes, static_cast<std::size_t>(Size));
    FIsNull = false;
    return;
  }
  ReleaseData();
  FIsNull = true;
  // The value keeps its own type and converts the incoming bytes to it: SetAsDouble on an INTEGER
  // value stores an INTEGER. Only a value of unknown type takes Type.
  if (FDataType == bftUnknown) FDataType = Type;
  // Empty text leaves a NULL, not a one-byte empty text.
  if (IsEmptyText) return;
  void* block = nullptr;
  std::int32_t size = 0;
  if (FDataType == Type)
    qxl::CopyDataToNewMemory(Type, Bytes, block, size);
  else
    block = qxl::ConvertData(Bytes, Size, Type, FDataType, size);
  FPData = block;
  FDataSize = size;
  // A conversion that gives no block leaves the value NULL.
  FIsNull = block == nullptr;
}

std::string TQXLVariant::GetValue(TQXLBaseFieldType Type) const {
  // For another type, ConvertData's block is held by TQXLOwnedBlock and freed when the block
  // leaves scope, after its bytes are copied into the string.
  if (IsNull()) throw EQXLException(30016, "Value is Null");
  if (FDataType == Type) return std::string(static_cast<const char*>(FPData), static_cast<std::size_t>(FDataSize));
  std::int32_t size = 0;
  const TQXLOwnedBlock block(qxl::ConvertData(FPData, FDataSize, FDataType, Type, size));
  return std::string(static_cast<const char*>(block.get()), static_cast<std::size_t>(size));
}

std::string TQXLVariant::GetFixedBytes(TQXLBaseFieldType Type) const {
  // Exactly the type's size: data set with another size is cut or padded with zeros.
  std::string bytes = GetValue(Type);
  bytes.resize(static_cast<std::size_t>(qxl::GetDataTypeSize(Type)), '\0');
  return bytes;
}

template <typename T>
T TQXLVariant::GetFixed(TQXLBaseFieldType Type) const {
  // A value already of the type is read in place: conditions read a Boolean
  // per node and record, and the copy through a string cost more than the test.
  if (FDataType == Type && !IsNull() && FPData) {
    std::array<unsigned char, sizeof(T)> room{};
    // A negative type size counts as 0.
    const auto typeSize = static_cast<std::size_t>(std::max<std::int64_t>(qxl::GetDataTypeSize(Type), 0));
    // n is the least of the stored size, the type's size and sizeof(T), so the copy reads no more
    // than the block holds and writes no more than room holds. A short value leaves zeros in room.
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(FDataSize, 0)), typeSize, sizeof(T)});
    std::memcpy(room.data(), FPData, n);
    T value;
    std::memcpy(&value, room.data(), sizeof value);
    return value;
  }
  // A long double has room beyond the 10 bytes of an extended value.
  std::string bytes = GetFixedBytes(Type);
  bytes.resize(sizeof(T), '\0');
  T value;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

template <typename T>
void TQXLVariant::SetFixed(TQXLBaseFieldType Type, const T& Value) {
  // The type's size is passed, not sizeof(T): for an extended value only its first 10 bytes are
  // stored.
  SetValue(Type, &Value, static_cast<std::int32_t>(qxl::GetDataTypeSize(Type)), false);
}

std::string TQXLVariant::GetAnsiText() const {
  if (IsNull()) return std::string();
  // Cutting at the first zero drops the terminator that the VARCHAR conversion ends with.
  return std::string(UpToZero(GetValue(bftVarchar)));
}

void TQXLVariant::SetAnsiText(std::string_view Ansi) {
  const std::string text(UpToZero(Ansi));
  // The size counts the terminator; anything after an embedded zero is dropped.
  SetValue(bftVarchar, text.c_str(), static_cast<std::int32_t>(text.size() + 1), text.empty());
}

std::int8_t TQXLVariant::GetAsShortint() const { return GetFixed<std::int8_t>(bftSignedInt8); }
void TQXLVariant::SetAsShortint(std::int8_t Value) { SetFixed(bftSignedInt8, Value); }
std::int16_t TQXLVariant::GetAsSmallint() const { return GetFixed<std::int16_t>(bftSignedInt16); }
void TQXLVariant::SetAsSmallint(std::int16_t Value) { SetFixed(bftSignedInt16, Value); }
std::int32_t TQXLVariant::GetAsInteger() const { return GetFixed<std::int32_t>(bftSignedInt32); }
void TQXLVariant::SetAsInteger(std::int32_t Value) { SetFixed(bftSignedInt32, Value); }
std::int64_t TQXLVariant::GetAsInt64() const { return GetFixed<std::int64_t>(bftSignedInt64); }
void TQXLVariant::SetAsInt64(std::int64_t Value) { SetFixed(bftSignedInt64, Value); }
std::uint8_t TQXLVariant::GetAsByte() const { return GetFixed<std::uint8_t>(bftUnsignedInt8); }
void TQXLVariant::SetAsByte(std::uint8_t Value) { SetFixed(bftUnsignedInt8, Value); }
std::uint16_t TQXLVariant::GetAsWord() const { return GetFixed<std::uint16_t>(bftUnsignedInt16); }
void TQXLVariant::SetAsWord(std::uint16_t Value) { SetFixed(bftUnsignedInt16, Value); }
std::uint32_t TQXLVariant::GetAsCardinal() const { return GetFixed<std::uint32_t>(bftUnsignedInt32); }
void TQXLVariant::SetAsCardinal(std::uint32_t Value) { SetFixed(bftUnsignedInt32, Value); }
float TQXLVariant::GetAsSingle() const { return GetFixed<float>(bftSingle); }
void TQXLVariant::SetAsSingle(float Value) { SetFixed(bftSingle, Value); }
double TQXLVariant::GetAsDouble() const { return GetFixed<double>(bftDouble); }
void TQXLVariant::SetAsDouble(double Value) { SetFixed(bftDouble, Value); }
long double TQXLVariant::GetAsExtended() const { return GetFixed<long double>(bftExtended); }
void TQXLVariant::SetAsExtended(long double Value) { SetFixed(bftExtended, Value); }
std::int32_t TQXLVariant::GetAsQXLDate() const { return GetFixed<std::int32_t>(bftDate); }
void TQXLVariant::SetAsQXLDate(std::int32_t Value) { SetFixed(bftDate, Value); }
std::int32_t TQXLVariant::GetAsQXLTime() const { return GetFixed<std::int32_t>(bftTime); }
void TQXLVariant::SetAsQXLTime(std::int32_t Value) { SetFixed(bftTime, Value); }
TQXLDateTime TQXLVariant::GetAsQXLDateTime() const { return GetFixed<TQXLDateTime>(bftDateTime); }
void TQXLVariant::SetAsQXLDateTime(const TQXLDateTime& Value) { SetFixed(bftDateTime, Value); }
// Stored in 16 bits: TRUE is written as 0xFFFF, and any nonzero value reads as TRUE.
bool TQXLVariant::GetAsBoolean() const { return GetFixed<std::uint16_t>(bftLogical) != 0; }
void TQXLVariant::SetAsBoolean(bool Value) { SetFixed<std::uint16_t>(bftLogical, Value ? 0xFFFF : 0); }
double TQXLVariant::GetAsCurrency() const { return GetFixed<double>(bftCurrency); }
void TQXLVariant::SetAsCurrency(double Value) { SetFixed(bftCurrency, Value); }

TDateTime TQXLVariant::GetAsTDate() const { return QXLDateToDateTime(GetAsQXLDate()); }
void TQXLVariant::SetAsTDate(TDateTime Value) { SetAsQXLDate(DateTimeToQXLDate(Value)); }
TDateTime TQXLVariant::GetAsTTime() const { return QXLTimeToDateTime(GetAsQXLTime()); }
void TQXLVariant::SetAsTTime(TDateTime Value) { SetAsQXLTime(DateTimeToQXLTime(Value)); }
TDateTime TQXLVariant::GetAsTDateTime() const { return QXLDateTimeToDateTime(GetAsQXLDateTime()); }
void TQXLVariant::SetAsTDateTime(TDateTime Value) { SetAsQXLDateTime(DateTimeToQXLDateTime(Value)); }

std::string TQXLVariant::GetAsAnsiString() const {
  if (IsNull()) return std::string();
  // Numbers, dates and Booleans are written straight from their bytes, and
  // 8-bit text read in place: no converted block per read.
  std::string text;
  if (qxl::FixedValueText(FDataType, FPData, FDataSize, text)) return text;
  // A VARCHAR is read in place over its stored size; every other type converts through
  // GetAnsiText.
  if (FDataType == bftVarchar)
    return platform::AnsiToUtf8(qxl::LoadAnsiText(FPData, static_cast<std::size_t>(FDataSize)));
  return platform::AnsiToUtf8(GetAnsiText());
}
void TQXLVariant::SetAsAnsiString(std::string_view Value) { SetAnsiText(platform::Utf8ToAnsi(Value)); }

std::u16string TQXLVariant::GetAsWideString() const {
  if (IsNull()) return std::u16string();
  const std::string bytes = GetValue(bftWideVarchar);
  // The converted bytes are passed as 16-bit units, half their byte count.
  return qxl::LoadWideText(bytes.data(), bytes.size() / 2);
}

void TQXLVariant::SetAsWideString(std::u16string_view Value) {
  const std::u16string text(UpToZero(Value));
  // The size is two bytes for each character plus the terminator; empty text leaves a NULL.
  SetValue(bftWideVarchar, text.c_str(), static_cast<std::int32_t>(2 * (text.size() + 1)), text.empty());
}

void TQXLVariant::Cast(TQXLBaseFieldType NewDataType) {
  if (NewDataType == FDataType) return;
  if (IsNull()) {
    Clear(NewDataType);
    return;
  }
  void* block = nullptr;
  std::int32_t size = 0;
  if (FDataType == bftClob && NewDataType == bftVarchar) {
    // The text as it is, plus a terminator: always in a block of this value's
    // own, since linked data belongs to someone else and must not grow.
    block = QXLMemoryManager().GetMem(std::int64_t{FDataSize} + 1);
    size = FDataSize + 1;
    std::memcpy(block, FPData, static_cast<std::size_t>(FDataSize));
    static_cast<char*>(block)[FDataSize] = '\0';
  } else {
    // ConvertData runs before any field changes, so a conversion that throws leaves the value as
    // it was.
    block = qxl::ConvertData(FPData, FDataSize, FDataType, NewDataType, size);
  }
  void* old = std::exchange(FPData, block);
  const bool owned = !std::exchange(FIsDataLinked, false);
  FDataSize = size;
  FDataType = NewDataType;
  FIsNull = false;
  // The old block is freed only after the new one is in place, and only if it was owned.
  if (old && owned) QXLMemoryManager().FreeAndNillMem(old);
}

TQXLCompareResult TQXLVariant::Compare(const TQXLVariant& Value, bool TrueFalseNullLogic, bool CaseInsensitive,
                                       bool PartialKey) const {
  // For a partial key, text is compared over the length of Value's text; otherwise prefix -1 is
  // passed.
  const std::int32_t prefix = PartialKey ? Value.StrLen() : -1;
  const TQXLCompareResult result =
      qxl::CompareData(FPData, Value.FPData, FDataType, Value.FDataType, IsNull(), Value.IsNull(), prefix,
                  CaseInsensitive, LOCALE_USER_DEFAULT, FDataSize, Value.FDataSize);
  // Without TrueFalseNullLogic, the result passes through WithoutNullLogic.
  return TrueFalseNullLogic ? result : WithoutNullLogic(result);
}

void TQXLVariant::TryToReduceWideStringToAnsiString() {
  if (!IsWideStringDataType()) return;
  const std::string ansi = GetAnsiText();
  // Only a text that converts back to the same wide text is reduced, so no character is lost.
  if (platform::AnsiToWide(ansi) != GetAsWideString()) return;
  // Clearing to bftUnknown lets SetValue take VARCHAR as the new type. Otherwise the value would
  // keep its wide type and convert back to it. An empty wide text becomes a NULL VARCHAR.
  Clear(bftUnknown);
  SetAnsiText(ansi);
}

}  // namespace qxl
