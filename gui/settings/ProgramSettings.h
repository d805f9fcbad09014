#pragma once
// What both programs keep in their settings in one form, under their own
// key: a window's placement, "MF" (Left, Top, Width and Height as four
// little-endian 32-bit integers, 16 bytes, written only in the normal state)
// and "WS" (the state; 2 maximises, any other value gives the normal state);
// and the default user's settings, the machine's scope of the program's name.
// No routine raises: the window routines report a failure through
// TMsg.Error, the default-user ones keep it in LastError; all answer false then.
// Thread rule: the GUI thread.
#include <string>

#include "gui/settings/SettingsStore.h"
#include "gui/settings/WindowPlacement.h"

class QWidget;

namespace gui {

// True when MF was applied; the state comes from WS.
bool WindowSizeLoad(TSettingsStore& Store, const std::string& Key, TWindowPlacement& Placement);
bool WindowSizeSave(TSettingsStore& Store, const std::string& Key, const TWindowPlacement& Placement);
// The same for a Qt window: its placement read, then applied.
bool WindowSizeLoad(TSettingsStore& Store, const std::string& Key, QWidget& Window);
bool WindowSizeSave(TSettingsStore& Store, const std::string& Key, const QWidget& Window);

// The default user's settings: writable, present, opened for writing.
bool DefaultAvailable(TSettingsStore& Default, const std::string& Key, std::string& LastError);
bool DefaultLoad(TSettingsStore& Default, const std::string& Key, std::string& LastError);
bool DefaultSave(TSettingsStore& Default, const std::string& Key, std::string& LastError);

}  // namespace gui
