#pragma once
// The settings store over QSettings: an INI file per organisation and
// application, under $XDG_CONFIG_HOME for the user's scope and under
// $XDG_CONFIG_DIRS for the machine's. Each call opens the file afresh, so
// that another program's changes are seen.
// Thread rule: one thread per store.
#include <QSettings>
#include <QString>

#include "gui/settings/SettingsStore.h"

namespace gui {

class TQtSettingsStore final : public TSettingsStore {
public:
  TQtSettingsStore(QSettings::Scope Scope, QString Organization, QString Application);

  bool Exists(const std::string& Path) override;
  bool Writable(const std::string& Path) override;
  std::optional<std::int32_t> ReadInteger(const std::string& Path, const std::string& Name) override;
  std::optional<TBytes> ReadBytes(const std::string& Path, const std::string& Name) override;
  void WriteInteger(const std::string& Path, const std::string& Name, std::int32_t Value) override;
  void WriteBytes(const std::string& Path, const std::string& Name, const TBytes& Value) override;

private:
  // Raises ESettingsError when the file cannot be parsed.
  void CheckReadable(const QSettings& Settings) const;
  void Write(const std::string& Path, const std::string& Name, const QVariant& Value);

  QSettings::Scope FScope;
  QString FOrganization, FApplication;
};

}  // namespace gui
