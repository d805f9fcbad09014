#pragma once
// Where a program keeps the settings that belong to the person and the
// machine rather than to the database: named integers and byte values under
// a path of groups ("" is the top). The programs use the QSettings store;
// tests may use the in-memory one.
// Thread rule: one thread per store.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace gui {

// A value that cannot be read or written, or a store that cannot be parsed.
class ESettingsError : public platform::Exception {
public:
  using Exception::Exception;
};

class TSettingsStore {
public:
  using TBytes = std::vector<std::uint8_t>;

  virtual ~TSettingsStore() = default;

  // Whether anything is stored under Path (the key exists). Raises
  // ESettingsError when the store cannot be parsed.
  virtual bool Exists(const std::string& Path) = 0;
  // Whether values under Path can be written (the key opens, or is created,
  // for writing).
  virtual bool Writable(const std::string& Path) = 0;

  // Nothing when the value is missing; ESettingsError when it is no integer
  // or the store cannot be parsed.
  virtual std::optional<std::int32_t> ReadInteger(const std::string& Path, const std::string& Name) = 0;
  virtual std::optional<TBytes> ReadBytes(const std::string& Path, const std::string& Name) = 0;
  // Stored when they return; ESettingsError when the store refuses. A store
  // that cannot be parsed is never overwritten.
  virtual void WriteInteger(const std::string& Path, const std::string& Name, std::int32_t Value) = 0;
  virtual void WriteBytes(const std::string& Path, const std::string& Name, const TBytes& Value) = 0;
};

}  // namespace gui
