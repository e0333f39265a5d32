#include "clipboard/ProgramKeys.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include "clipboard/umgrGlobalHotKey.h"
#include "diag/OperationLog.h"
#include "platform/IClipboardService.h"
#include "platform/Platform.h"
#include "store/umgrIni.h"

namespace {

constexpr TShortCut CtrlKey(char key) { return TShortCut(scCtrl | key); }
constexpr TShortCut kShiftInsert = scShift | 0x2D;
constexpr TShortCut kTerminalCopy = scShift | scCtrl | 'C';
constexpr TShortCut kTerminalPaste = scShift | scCtrl | 'V';

// The one table of programs with keys of their own, by WM_CLASS name
// (instance or class) and by Wayland app id. Most terminals use the same
// name for both (foot, kitty, Alacritty, xfce4-terminal); the app ids that
// differ from the X11 names are listed beside them. An XWayland window's app
// id is its X11 class (XTerm, URxvt).
struct TBuiltInRow {
  const char* Names;  // separated by spaces
  TProgramKeys Keys;
};
const TBuiltInRow kBuiltIn[] = {
    // Terminals that copy and paste with Ctrl+Shift+C and Ctrl+Shift+V.
    {"xfce4-terminal gnome-terminal gnome-terminal-server mate-terminal konsole lxterminal qterminal "
     "terminator tilix com.gexperts.tilix alacritty kitty st st-256color sakura guake tilda wezterm "
     "org.wezfurlong.wezterm foot footclient terminology kgx "
     "org.gnome.terminal org.kde.konsole org.gnome.console org.gnome.zbrown.kingscross",
     {kTerminalCopy, kTerminalPaste, true}},
    // Terminals that copy what is selected (PRIMARY) and paste it with
    // Shift+Insert.
    {"xterm uxterm urxvt urxvtc rxvt rxvt-unicode aterm eterm mrxvt", {0, kShiftInsert, true}},
    // emacs: M-w copies the region, C-w kills it, C-y yanks; all of them go
    // through the CLIPBOARD by default (select-enable-clipboard).
    {"emacs", {scAlt | 'W', CtrlKey('Y'), false, CtrlKey('W')}},
    // gvim (vim -g): the Visual selection is PRIMARY (guioptions 'a'), and
    // Shift+Insert puts PRIMARY in, in Normal and Insert mode. No key cuts
    // in every mode without typing into another, so a cut copies.
    {"gvim", {0, kShiftInsert, false}},
};

QString Normal(const QString& name) { return name.trimmed().toLower(); }

uint8_t VirtualKeyOf(TShortCut key) { return uint8_t(key & 0xFF); }

// Insert, Delete, Home, End, Page Up/Down and the arrows are extended keys.
bool IsExtendedKey(uint8_t vk) { return vk >= 0x21 && vk <= 0x2E; }

void SendShortCut(TShortCut key) { SendKeyStroke(VirtualKeyOf(key), ShortCutToShiftState(key), IsExtendedKey(VirtualKeyOf(key))); }

}  // namespace

bool IsControlCharacterKey(TShortCut key) {
  const uint8_t vk = VirtualKeyOf(key);
  return (key & scCtrl) && !(key & scShift) && (vk == 'C' || vk == 'X' || vk == 'V');
}

TProgramKeyTable::TProgramKeyTable() {
  for (const TBuiltInRow& row : kBuiltIn)
    for (const QString& name : QString::fromLatin1(row.Names).split(QLatin1Char(' '), Qt::SkipEmptyParts))
      FBuiltIn.insert(name, row.Keys);
}

bool TProgramKeyTable::AddLine(const QString& name, const QString& value) {
  const QString key = Normal(name);
  const QStringList parts = value.split(QLatin1Char(','));
  if (key.isEmpty() || parts.size() != 2 || FUser.contains(key)) return false;
  const QString copyText = parts[0].trimmed();
  TProgramKeys keys;
  keys.Copy = copyText.isEmpty() ? 0 : TextToShortCut(copyText);
  keys.Paste = TextToShortCut(parts[1]);
  if ((!copyText.isEmpty() && !keys.Copy) || !keys.Paste) return false;
  keys.Terminal = FBuiltIn.value(key).Terminal;
  if (keys.Terminal && (IsControlCharacterKey(keys.Copy) || IsControlCharacterKey(keys.Paste))) return false;
  FUser.insert(key, keys);
  return true;
}

std::optional<TProgramKeys> TProgramKeyTable::Lookup(const QHash<QString, TProgramKeys>& table,
                                                     const TWindowClass& window) {
  for (const QString& name : {window.Instance, window.Class}) {
    const QString key = Normal(name);
    if (key.isEmpty()) continue;
    if (auto it = table.constFind(key); it != table.constEnd()) return *it;
  }
  return std::nullopt;
}

std::optional<TProgramKeys> TProgramKeyTable::Find(const TWindowClass& window) const {
  if (auto keys = Lookup(FUser, window)) return keys;
  return Lookup(FBuiltIn, window);
}

bool TProgramKeyTable::IsTerminal(const TWindowClass& window) const {
  const auto keys = Lookup(FBuiltIn, window);
  return keys && keys->Terminal;
}

TKeyChoice TProgramKeyTable::ChooseFrom(TKeyAction action, const std::optional<TProgramKeys>& keys) {
  TKeyChoice choice;
  if (!keys) {
    choice.Key = action == TKeyAction::Copy ? CtrlKey('C') : action == TKeyAction::Cut ? CtrlKey('X') : CtrlKey('V');
    return choice;
  }
  // A program of the table without a cut key: a cut copies.
  if (action == TKeyAction::Paste) {
    choice.Key = keys->Paste;
    choice.AlsoPrimary = keys->Copy == 0;
  } else if (action == TKeyAction::Cut && keys->Cut) {
    choice.Key = keys->Cut;
  } else {
    choice.Key = keys->Copy;
    choice.FromPrimary = keys->Copy == 0;
  }
  return choice;
}

TKeyChoice TProgramKeyTable::Choose(TKeyAction action, const TWindowClass& window) const {
  TKeyChoice choice = ChooseFrom(action, Find(window));
  if (IsTerminal(window) && IsControlCharacterKey(choice.Key)) {
    // A user line for the other name of the window asked for it: the
    // terminal's own keys instead.
    choice = ChooseFrom(action, Lookup(FBuiltIn, window));
    if (IsControlCharacterKey(choice.Key)) choice = {};
  }
  return choice;
}

const TProgramKeyTable& GetProgramKeyTable() {
  struct TCache {
    QString File;
    QDateTime Modified;
    qint64 Size = -1;
    bool Exists = false;
    TProgramKeyTable Table;
  };
  static TCache cache;
  static bool loaded = false;
  TINIManager* ini = GetINIManager();
  const QFileInfo info(ini->FileName());
  const bool exists = info.exists();
  const QDateTime modified = exists ? info.lastModified() : QDateTime();
  const qint64 size = exists ? info.size() : -1;
  if (loaded && cache.File == ini->FileName() && cache.Exists == exists && cache.Modified == modified &&
      cache.Size == size)
    return cache.Table;
  loaded = true;
  cache.File = ini->FileName();
  cache.Exists = exists;
  cache.Modified = modified;
  cache.Size = size;
  cache.Table = TProgramKeyTable();
  for (const auto& [name, value] : ini->ReadProgramKeyLines())
    if (!cache.Table.AddLine(name, value))
      WriteLog(4, -23,
               QCoreApplication::translate("ProgramKeys", "config.ini [Keys] 의 줄을 사용할 수 없어 무시하였습니다 : %1=%2")
                   .arg(name, value));
  return cache.Table;
}

TKeyChoice ChooseFocusedKeys(TKeyAction action) {
  return GetProgramKeyTable().Choose(action, GetPlatform().FocusedWindow->FocusedWindowClass());
}

bool SendCopyKeys(TKeyAction action) {
  const TKeyChoice choice = ChooseFocusedKeys(action);
  if (choice.Key) SendShortCut(choice.Key);
  // The program copied when it selected: its selection becomes the
  // clipboard, which the armed capture then takes like any change.
  if (choice.FromPrimary) GetPlatform().Clipboard->CopyPrimaryToClipboard();
  return choice.Key != 0;
}

bool SendPasteKeys() {
  const TKeyChoice choice = ChooseFocusedKeys(TKeyAction::Paste);
  if (choice.AlsoPrimary) GetPlatform().Clipboard->ServeAlsoAsPrimary();
  if (choice.Key) SendShortCut(choice.Key);
  return choice.Key != 0;
}

bool PassOwnKey(int shortCut) {
  if (shortCut <= 0 || shortCut > 0xFFFF) return false;
  const TWindowClass window = GetPlatform().FocusedWindow->FocusedWindowClass();
  const TProgramKeyTable& table = GetProgramKeyTable();
  const auto keys = table.Find(window);
  const TShortCut key = TShortCut(shortCut);
  if (!keys || (keys->Copy != key && keys->Paste != key && keys->Cut != key)) return false;
  if (table.IsTerminal(window) && IsControlCharacterKey(key)) return false;
  SendShortCut(key);
  return true;
}
