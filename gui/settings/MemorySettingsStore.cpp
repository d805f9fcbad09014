/*
 * Keeps settings in a two-level map, group path then value name, each value either an int32 or
 * bytes. Every read goes through Find and every write through Put, and both first call
 * CheckDamaged, so a store marked Damaged raises ESettingsError on each call the way an
 * unparseable file would. Writable only reports the two flags and never raises.
 */
#include "gui/settings/MemorySettingsStore.h"

namespace gui {

void TMemorySettingsStore::CheckDamaged() const {
  if (Damaged) throw ESettingsError("The settings cannot be parsed");
}

bool TMemorySettingsStore::Exists(const std::string& Path) {
  CheckDamaged();
  // An empty path asks whether any group is stored at all.
  if (Path.empty()) return !FValues.empty();
  const auto It = FValues.find(Path);
  // A group that exists but holds no names counts as absent.
  return It != FValues.end() && !It->second.empty();
}

bool TMemorySettingsStore::Writable(const std::string&) { return !ReadOnly && !Damaged; }

const TMemorySettingsStore::TValue* TMemorySettingsStore::Find(const std::string& Path, const std::string& Name) {
  CheckDamaged();
  const auto Group = FValues.find(Path);
  if (Group == FValues.end()) return nullptr;
  const auto It = Group->second.find(Name);
  return It == Group->second.end() ? nullptr : &It->second;
}

std::optional<std::int32_t> TMemorySettingsStore::ReadInteger(const std::string& Path, const std::string& Name) {
  const TValue* Value = Find(Path, Name);
  if (!Value) return std::nullopt;
  if (const auto* Number = std::get_if<std::int32_t>(Value)) return *Number;
  // A bytes value is never converted to an integer; reading it as one raises.
  throw ESettingsError("The settings value " + Name + " is no integer");
}

std::optional<TSettingsStore::TBytes> TMemorySettingsStore::ReadBytes(const std::string& Path,
                                                                      const std::string& Name) {
  const TValue* Value = Find(Path, Name);
  if (!Value) return std::nullopt;
  if (const auto* Bytes = std::get_if<TBytes>(Value)) return *Bytes;
  // An integer read as bytes comes back as its decimal text, so 2 gives the single byte '2'.
  const std::string Text = std::to_string(std::get<std::int32_t>(*Value));
  return TBytes(Text.begin(), Text.end());
}

void TMemorySettingsStore::Put(const std::string& Path, const std::string& Name, TValue Value) {
  CheckDamaged();
  // Damaged is checked first, so a store that is both damaged and read-only reports the parse
  // error.
  if (ReadOnly) throw ESettingsError("The settings are read-only");
  // operator[] creates the group on its first write; an existing value of either type is replaced.
  FValues[Path][Name] = std::move(Value);
}

void TMemorySettingsStore::WriteInteger(const std::string& Path, const std::string& Name, std::int32_t Value) {
  Put(Path, Name, Value);
}

void TMemorySettingsStore::WriteBytes(const std::string& Path, const std::string& Name, const TBytes& Value) {
  Put(Path, Name, Value);
}

}  // namespace gui
