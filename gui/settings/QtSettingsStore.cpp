/*
 * Implements the store over QSettings in native format. Each call builds a fresh QSettings from
 * the stored scope, organisation and application, so nothing is cached between calls. Paths and
 * names join into slash-separated keys. Reads and writes refuse a file whose status is
 * FormatError. Writes sync at once and check the status, so a failure surfaces as ESettingsError
 * from the call that caused it.
 */
#include "gui/settings/QtSettingsStore.h"

#include <QByteArray>
#include <QVariant>
#include <memory>

namespace gui {

namespace {

QString Key(const std::string& Path, const std::string& Name) {
  // An empty path puts the name at the top level; "Window" and "MF" give "Window/MF".
  return QString::fromStdString(Path.empty() ? Name : Path + "/" + Name);
}

}  // namespace

TQtSettingsStore::TQtSettingsStore(QSettings::Scope Scope, QString Organization, QString Application)
    : FScope(Scope), FOrganization(std::move(Organization)), FApplication(std::move(Application)) {}

void TQtSettingsStore::CheckReadable(const QSettings& Settings) const {
  if (Settings.status() == QSettings::FormatError)
    throw ESettingsError("The settings file " + Settings.fileName().toStdString() + " cannot be parsed");
}

bool TQtSettingsStore::Exists(const std::string& Path) {
  QSettings Settings(QSettings::NativeFormat, FScope, FOrganization, FApplication);
  CheckReadable(Settings);
  // Inside the group, childKeys and childGroups list only that group's entries; an empty path
  // checks the whole file.
  if (!Path.empty()) Settings.beginGroup(QString::fromStdString(Path));
  // A group holding only subgroups still counts as existing.
  return !Settings.childKeys().isEmpty() || !Settings.childGroups().isEmpty();
}

bool TQtSettingsStore::Writable(const std::string&) {
  QSettings Settings(QSettings::NativeFormat, FScope, FOrganization, FApplication);
  // Never raises: a file with a FormatError status simply answers false.
  return Settings.isWritable() && Settings.status() == QSettings::NoError;
}

std::optional<std::int32_t> TQtSettingsStore::ReadInteger(const std::string& Path, const std::string& Name) {
  QSettings Settings(QSettings::NativeFormat, FScope, FOrganization, FApplication);
  CheckReadable(Settings);
  const QVariant Value = Settings.value(Key(Path, Name));
  // An invalid QVariant means the key is absent.
  if (!Value.isValid()) return std::nullopt;
  bool Ok = false;
  // QVariant's conversion decides; a stored value that cannot become an int clears Ok and raises.
  const int Number = Value.toInt(&Ok);
  if (!Ok) throw ESettingsError("The settings value " + Name + " is no integer");
  return Number;
}

std::optional<TSettingsStore::TBytes> TQtSettingsStore::ReadBytes(const std::string& Path, const std::string& Name) {
  QSettings Settings(QSettings::NativeFormat, FScope, FOrganization, FApplication);
  CheckReadable(Settings);
  const QVariant Value = Settings.value(Key(Path, Name));
  if (!Value.isValid()) return std::nullopt;
  // Whatever type is stored is converted by QVariant, with no type check and no error.
  const QByteArray Bytes = Value.toByteArray();
  return TBytes(Bytes.begin(), Bytes.end());
}

void TQtSettingsStore::Write(const std::string& Path, const std::string& Name, const QVariant& Value) {
  QSettings Settings(QSettings::NativeFormat, FScope, FOrganization, FApplication);
  CheckReadable(Settings);
  // Checked before setValue, so nothing is queued for a file that cannot be written.
  if (!Settings.isWritable())
    throw ESettingsError("The settings file " + Settings.fileName().toStdString() + " is not writable");
  Settings.setValue(Key(Path, Name), Value);
  // Flushing now makes the status below reflect this write instead of leaving errors to a later
  // flush.
  Settings.sync();
  if (Settings.status() != QSettings::NoError)
    throw ESettingsError("The settings file " + Settings.fileName().toStdString() + " could not be written");
}

void TQtSettingsStore::WriteInteger(const std::string& Path, const std::string& Name, std::int32_t Value) {
  // int32 and int have the same range here, so the value passes through unchanged.
  Write(Path, Name, QVariant(static_cast<int>(Value)));
}

void TQtSettingsStore::WriteBytes(const std::string& Path, const std::string& Name, const TBytes& Value) {
  Write(Path, Name,
        QVariant(QByteArray(reinterpret_cast<const char*>(Value.data()), static_cast<qsizetype>(Value.size()))));
}

}  // namespace gui
