/*
 * Converts shortcut values to and from text and Qt keys, all from one table of rows pairing
 * virtual keys with Qt keys. Tables builds it on first use, so the functions need no set-up call
 * and can be called in any order. A key press runs through ShortCutFromKeyEvent, ShortCutFromKey
 * and VirtualKeyFromQt, which uses the key's place on the keyboard for digits and punctuation and
 * the rows for the rest. The way back uses the one own row of each virtual key, so several Qt keys
 * may lead to a value that returns just one of them.
 */
#include "platform/toolkit/ShortCut.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <array>

#include "platform/toolkit/VirtualKeys.h"

namespace {

// One way a virtual key is reached from Qt. The first row of a virtual key
// is its own: it gives the key back in the reverse conversion and its name
// (none: Qt's portable name of the key). Later rows are other Qt keys that
// land on the same virtual key (Shift+1 reports '!', the pad's Enter its own
// key). QtKey 0: a key with a name but no Qt key of its own.
struct TKeyRow {
  uint8_t Vk;
  int QtKey;
  bool Keypad;
  const char* Name;
};

// Order matters within a virtual key: the first row becomes its own row. Swapping Key_Equal and
// Key_Plus under 0xBB would make the reverse conversion return Key_Plus and leave the key without
// its "=" name.
constexpr TKeyRow kFixedRows[] = {
    {0x08, Qt::Key_Backspace, false, "BkSp"},
    {0x09, Qt::Key_Tab, false, "Tab"},
    {0x09, Qt::Key_Backtab, false, nullptr},
    {0x0C, Qt::Key_Clear, false, nullptr},
    {0x0D, Qt::Key_Return, false, "Enter"},
    {0x0D, Qt::Key_Enter, false, nullptr},
    {0x10, 0, false, "Shift"},
    {0x11, 0, false, "Ctrl"},
    {0x12, 0, false, "Alt"},
    {0x13, Qt::Key_Pause, false, nullptr},
    {0x14, Qt::Key_CapsLock, false, nullptr},
    {0x1B, Qt::Key_Escape, false, "Esc"},
    {0x20, Qt::Key_Space, false, "Space"},
    {0x21, Qt::Key_PageUp, false, "PgUp"},
    {0x22, Qt::Key_PageDown, false, "PgDn"},
    {0x23, Qt::Key_End, false, "End"},
    {0x24, Qt::Key_Home, false, "Home"},
    {0x25, Qt::Key_Left, false, "Left"},
    {0x26, Qt::Key_Up, false, "Up"},
    {0x27, Qt::Key_Right, false, "Right"},
    {0x28, Qt::Key_Down, false, "Down"},
    {0x29, Qt::Key_Select, false, nullptr},
    {0x2B, Qt::Key_Execute, false, nullptr},
    {0x2C, Qt::Key_Print, false, nullptr},
    {0x2C, Qt::Key_SysReq, false, nullptr},
    {0x2D, Qt::Key_Insert, false, "Ins"},
    {0x2E, Qt::Key_Delete, false, "Del"},
    {0x2F, Qt::Key_Help, false, nullptr},
    {0x5D, Qt::Key_Menu, false, nullptr},
    {0x5F, Qt::Key_Sleep, false, nullptr},
    // The numeric pad's operators; its digits are added in BuildRows.
    {0x6A, Qt::Key_Asterisk, true, "Num *"},
    {0x6B, Qt::Key_Plus, true, "Num +"},
    {0x6D, Qt::Key_Minus, true, "Num -"},
    {0x6E, Qt::Key_Period, true, "Num ."},
    {0x6E, Qt::Key_Comma, true, nullptr},
    {0x6F, Qt::Key_Slash, true, "Num /"},
    {0x90, Qt::Key_NumLock, false, nullptr},
    {0x91, Qt::Key_ScrollLock, false, nullptr},
    {0xA6, Qt::Key_Back, false, nullptr},
    {0xA7, Qt::Key_Forward, false, nullptr},
    {0xA8, Qt::Key_Refresh, false, nullptr},
    {0xA9, Qt::Key_Stop, false, nullptr},
    {0xAA, Qt::Key_Search, false, nullptr},
    {0xAB, Qt::Key_Favorites, false, nullptr},
    {0xAC, Qt::Key_HomePage, false, nullptr},
    {0xAD, Qt::Key_VolumeMute, false, nullptr},
    {0xAE, Qt::Key_VolumeDown, false, nullptr},
    {0xAF, Qt::Key_VolumeUp, false, nullptr},
    {0xB0, Qt::Key_MediaNext, false, nullptr},
    {0xB1, Qt::Key_MediaPrevious, false, nullptr},
    {0xB2, Qt::Key_MediaStop, false, nullptr},
    {0xB3, Qt::Key_MediaPlay, false, nullptr},
    {0xB3, Qt::Key_MediaTogglePlayPause, false, nullptr},
    {0xB4, Qt::Key_LaunchMail, false, nullptr},
    {0xB5, Qt::Key_LaunchMedia, false, nullptr},
    {0xB6, Qt::Key_Launch0, false, nullptr},
    {0xB7, Qt::Key_Calculator, false, nullptr},
    // Punctuation keys, named by their character on a US keyboard; the
    // shifted characters of that keyboard land on the same keys.
    {0xBA, Qt::Key_Semicolon, false, ";"},
    {0xBA, Qt::Key_Colon, false, nullptr},
    {0xBB, Qt::Key_Equal, false, "="},
    {0xBB, Qt::Key_Plus, false, nullptr},
    {0xBC, Qt::Key_Comma, false, ","},
    {0xBC, Qt::Key_Less, false, nullptr},
    {0xBD, Qt::Key_Minus, false, "-"},
    {0xBD, Qt::Key_Underscore, false, nullptr},
    {0xBE, Qt::Key_Period, false, "."},
    {0xBE, Qt::Key_Greater, false, nullptr},
    {0xBF, Qt::Key_Slash, false, "/"},
    {0xBF, Qt::Key_Question, false, nullptr},
    {0xC0, Qt::Key_QuoteLeft, false, "`"},
    {0xC0, Qt::Key_AsciiTilde, false, nullptr},
    {0xDB, Qt::Key_BracketLeft, false, "["},
    {0xDB, Qt::Key_BraceLeft, false, nullptr},
    {0xDC, Qt::Key_Backslash, false, "\\"},
    {0xDC, Qt::Key_Bar, false, nullptr},
    {0xDD, Qt::Key_BracketRight, false, "]"},
    {0xDD, Qt::Key_BraceRight, false, nullptr},
    {0xDE, Qt::Key_Apostrophe, false, "'"},
    {0xDE, Qt::Key_QuoteDbl, false, nullptr},
    // The extra key beside the left Shift of a 102-key keyboard: reached by
    // its place only.
    {0xE2, 0, false, "<"},
    // The digits' shifted characters on a US keyboard.
    {'1', Qt::Key_Exclam, false, nullptr},
    {'2', Qt::Key_At, false, nullptr},
    {'3', Qt::Key_NumberSign, false, nullptr},
    {'4', Qt::Key_Dollar, false, nullptr},
    {'5', Qt::Key_Percent, false, nullptr},
    {'6', Qt::Key_AsciiCircum, false, nullptr},
    {'7', Qt::Key_Ampersand, false, nullptr},
    {'8', Qt::Key_Asterisk, false, nullptr},
    {'9', Qt::Key_ParenLeft, false, nullptr},
    {'0', Qt::Key_ParenRight, false, nullptr},
};

// Names and Own are indexed by virtual key; Own points into Rows, so Rows must not grow or be
// copied apart from Own once Own is filled. A null Own entry is a code with no row.
struct TTables {
  std::vector<TKeyRow> Rows;
  std::array<QString, 256> Names;
  std::array<const TKeyRow*, 256> Own{};
};

const TTables& Tables() {
  static const TTables tables = [] {
    TTables t;
    // Digits, letters, the pad's digits and the function keys come first:
    // they are the own rows of their virtual keys.
    static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int i = 0; i < 10; ++i) t.Rows.push_back({uint8_t('0' + i), Qt::Key_0 + i, false, nullptr});
    for (int i = 0; i < 26; ++i) t.Rows.push_back({uint8_t('A' + i), Qt::Key_A + i, false, nullptr});
    // The pad's digits carry the plain digit as their name, so 0x37 and 0x67 both read "7". Keypad
    // set to true is what tells their rows apart from the digit row, which has the same Qt keys.
    for (int i = 0; i < 10; ++i) t.Rows.push_back({uint8_t(0x60 + i), Qt::Key_0 + i, true, kDigits[i]});
    for (int i = 0; i < 24; ++i) t.Rows.push_back({uint8_t(0x70 + i), Qt::Key_F1 + i, false, nullptr});
    // Appended after the digits so that '1' keeps Key_1 as its own row and Key_Exclam is just
    // another way to reach it.
    for (const TKeyRow& row : kFixedRows) t.Rows.push_back(row);
    // A second pass, because push_back may move the rows and would leave pointers taken earlier
    // dangling.
    for (const TKeyRow& row : t.Rows) {
      // The first row of a virtual key wins; later ones stay in Rows for FindQtKey alone.
      if (t.Own[row.Vk]) continue;
      t.Own[row.Vk] = &row;
      if (row.Name) {
        t.Names[row.Vk] = QString::fromUtf8(row.Name);
      } else if (row.QtKey >= Qt::Key_0 && row.QtKey <= Qt::Key_Z && !row.Keypad) {
        // Qt's codes for digits and Latin letters equal their characters: Key_A is 0x41, 'A'.
        t.Names[row.Vk] = QChar(row.QtKey);
      } else if (row.Vk >= 0x70 && row.Vk <= 0x87) {
        // 0x70 gives F1 and 0x87 gives F24.
        t.Names[row.Vk] = QStringLiteral("F%1").arg(row.Vk - 0x6F);
      } else if (row.QtKey) {
        t.Names[row.Vk] = QKeySequence(QKeyCombination(Qt::Key(row.QtKey))).toString(QKeySequence::PortableText);
      }
    }
    // Returned in place or moved, either of which keeps the row addresses that Own holds.
    return t;
  }();
  return tables;
}

// The keypad flag has to match too: Key_Plus is 0x6B on the pad and 0xBB elsewhere.
const TKeyRow* FindQtKey(int qtKey, bool keypad) {
  for (const TKeyRow& row : Tables().Rows)
    if (row.QtKey == qtKey && row.Keypad == keypad) return &row;
  return nullptr;
}

bool IsLetterKey(int qtKey) { return qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z; }
// A key that types a character (Qt's special keys are all 0x01000000 and up).
bool IsCharacterKey(int qtKey) { return qtKey > Qt::Key_Space && qtKey < 0x01000000; }

}  // namespace

QString VirtualKeyName(uint8_t virtualKey) { return Tables().Names[virtualKey]; }

// Strips modifier prefixes, then looks the rest up among the names and at last lets Qt parse it.
// "ctrl + ins" gives 0x4000 | 0x2D = 0x402D; "Insert" is not in Names and gets its 0x2D through
// Qt.
TShortCut TextToShortCut(const QString& text) {
  QString rest = text.trimmed();
  TShortCut modifiers = 0;
  const std::pair<QLatin1String, TShortCut> prefixes[] = {
      {QLatin1String("shift"), scShift}, {QLatin1String("ctrl"), scCtrl}, {QLatin1String("alt"), scAlt}};
  // Starts over after each prefix found, which is what allows any order; a repeated prefix just
  // sets its bit again.
  for (bool found = true; found;) {
    found = false;
    for (const auto& [word, bit] : prefixes) {
      if (!rest.startsWith(word, Qt::CaseInsensitive)) continue;
      const QString after = rest.mid(word.size()).trimmed();  // blanks around the + are allowed
      // Something must follow the plus, so a prefix is never stripped down to nothing. "Ctrl++"
      // leaves "+" as the key.
      if (after.size() < 2 || after[0] != QLatin1Char('+')) continue;
      modifiers |= bit;
      rest = after.mid(1).trimmed();
      found = true;
    }
  }
  if (rest.isEmpty()) return 0;
  // Goes up from the lowest code, so a name shared by two keys gives the lower one: "7" is 0x37,
  // not the pad's 0x67. The generic Shift, Ctrl and Alt are passed over because they cannot
  // complete a shortcut.
  for (unsigned vk = 1; vk < 256; ++vk)
    if (vk != 0x10 && vk != 0x11 && vk != 0x12 && !Tables().Names[vk].isEmpty() && Tables().Names[vk].compare(rest, Qt::CaseInsensitive) == 0)
      return TShortCut(modifiers | vk);
  // A single key in Qt's own spelling.
  const QKeySequence sequence = QKeySequence::fromString(rest, QKeySequence::PortableText);
  // Refuses a sequence of several keys, and a modifier the prefixes do not cover, such as Meta,
  // which would otherwise be dropped silently.
  if (sequence.count() != 1 || sequence[0].keyboardModifiers() != Qt::NoModifier) return 0;
  const uint8_t vk = IsModifierKey(sequence[0].key()) ? 0 : VirtualKeyFromQt(sequence[0].key(), Qt::NoModifier);
  return vk ? TShortCut(modifiers | vk) : TShortCut(0);
}

QString ShortCutModifiersText(TShortCut shortCut) {
  QString text;
  if (shortCut & scShift) text += QStringLiteral("Shift+");
  if (shortCut & scCtrl) text += QStringLiteral("Ctrl+");
  if (shortCut & scAlt) text += QStringLiteral("Alt+");
  return text;
}

// 0x6041 gives "Shift+Ctrl+A". A key without a name gives an empty text even if modifier bits are
// set, and so does 0.
QString ShortCutToText(TShortCut shortCut) {
  const QString name = VirtualKeyName(uint8_t(shortCut & 0xFF));
  if (name.isEmpty()) return QString();
  return ShortCutModifiersText(shortCut) + name;
}

TShortCut ShortCutModifiersFromQt(Qt::KeyboardModifiers modifiers) {
  TShortCut result = 0;
  if (modifiers & Qt::ShiftModifier) result |= scShift;
  if (modifiers & Qt::ControlModifier) result |= scCtrl;
  if (modifiers & Qt::AltModifier) result |= scAlt;
  return result;
}

bool IsModifierKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
      return true;
    default:
      return false;
  }
}

// Tries the pad's rows, then the place on the keyboard, then the plain rows. Key_Slash typed with
// Shift at keycode 16 gives '7', while without a keycode it gives 0xBF.
uint8_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode) {
  if (modifiers & Qt::KeypadModifier) {
    if (const TKeyRow* row = FindQtKey(qtKey, true)) return row->Vk;
    // With NumLock off the pad sends Home, Up, Delete, ...: those keys.
  } else if (IsCharacterKey(qtKey) && !IsLetterKey(qtKey) && nativeScanCode != 0) {
    if (const uint8_t vk = VirtualKeyAtKeyCode(nativeScanCode)) return vk;
  }
  if (const TKeyRow* row = FindQtKey(qtKey, false)) return row->Vk;
  return 0;
}

// Key_Exclam with Shift and keycode 10 gives 0x31 | 0x2000 = 0x2031.
TShortCut ShortCutFromKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode) {
  if (IsModifierKey(qtKey)) return 0;
  const uint8_t vk = VirtualKeyFromQt(qtKey, modifiers, nativeScanCode);
  if (vk == 0) return 0;
  return TShortCut(vk | ShortCutModifiersFromQt(modifiers));
}

TShortCut ShortCutFromKeyEvent(const QKeyEvent& event) {
  return ShortCutFromKey(event.key(), event.modifiers(), event.nativeScanCode());
}

// Uses the own row, so 0x2031 comes back as Shift with Key_1, not Key_Exclam, and 0x61 as Key_1
// with the keypad flag.
QKeyCombination ShortCutToKeyCombination(TShortCut shortCut) {
  Qt::KeyboardModifiers modifiers;
  if (shortCut & scShift) modifiers |= Qt::ShiftModifier;
  if (shortCut & scCtrl) modifiers |= Qt::ControlModifier;
  if (shortCut & scAlt) modifiers |= Qt::AltModifier;
  const TKeyRow* row = Tables().Own[shortCut & 0xFF];
  // Covers codes without a row, 0 among them, and rows that have just a name, such as 0xE2; the
  // modifiers are still passed on.
  if (!row || row->QtKey == 0) return QKeyCombination(modifiers, Qt::Key_unknown);
  if (row->Keypad) modifiers |= Qt::KeypadModifier;
  return QKeyCombination(modifiers, Qt::Key(row->QtKey));
}
