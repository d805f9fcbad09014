#pragma once
// The settings store in memory, for tests: it can be told to refuse writing
// or to read as a store that cannot be parsed.
// Thread rule: one thread.
#include <map>
#include <variant>

#include "gui/settings/SettingsStore.h"

namespace gui {

class TMemorySettingsStore final : public TSettingsStore {
public:
  bool Exists(const std::string& Path) override;
  bool Writable(const std::string& Path) override;
  std::optional<std::int32_t> ReadInteger(const std::string& Path, const std::string& Name) override;
  std::optional<TBytes> ReadBytes(const std::string& Path, const std::string& Name) override;
  void WriteInteger(const std::string& Path, const std::string& Name, std::int32_t Value) override;
  void WriteBytes(const std::string& Path, const std::string& Name, const TBytes& Value) override;

  // Writable answers false and every write raises.
  bool ReadOnly = false;
  // Every call but Writable raises, as for a damaged file.
  bool Damaged = false;

private:
  using TValue = std::variant<std::int32_t, TBytes>;
  const TValue* Find(const std::string& Path, const std::string& Name);
  void Put(const std::string& Path, const std::string& Name, TValue Value);
  void CheckDamaged() const;

  std::map<std::string, std::map<std::string, TValue>> FValues;
};

}  // namespace gui
