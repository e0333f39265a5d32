#pragma once
// The keys that make the focused program copy, cut and paste. Most programs
// take Ctrl+C, Ctrl+X and Ctrl+V. Terminals take Ctrl+Shift+C and
// Ctrl+Shift+V: Ctrl+C there interrupts the running job and Ctrl+V is the
// shell's quoted insert. xterm and the rxvt family copy on selection (the
// PRIMARY selection) and paste with Shift+Insert. Editors with keys of their
// own are in the same table: emacs (M-w, C-w, C-y) and gvim, whose Visual
// selection is PRIMARY and whose Shift+Insert puts it in (in Normal and
// Insert mode). Programs are known by the
// class names of their top-level window; lines of config.ini's [Keys]
// section ("name=copy-key,paste-key" in shortcut text) add programs or
// override built-in ones.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "platform/IFocusedWindow.h"
#include "platform/toolkit/ShortCut.h"

enum class TKeyAction { Copy = 0, Cut = 1, Paste = 2 };

struct TProgramKeys {
  TShortCut Copy = 0;  // 0: the program copies on selection only
  TShortCut Paste = 0;
  bool Terminal = false;
  TShortCut Cut = 0;  // 0: a cut copies
  bool operator==(const TProgramKeys&) const = default;
};

// What to do for one action in one program.
struct TKeyChoice {
  TShortCut Key = 0;         // the stroke to send; 0: none
  bool FromPrimary = false;  // copy: take what the program selected from PRIMARY
  bool AlsoPrimary = false;  // paste: offer the clip on PRIMARY too
  bool operator==(const TKeyChoice&) const = default;
};

// Plain Ctrl with C, X or V (Alt or not): typed into a terminal it is a
// control character for the job running there.
bool IsControlCharacterKey(TShortCut key);

class TProgramKeyTable {
public:
  // The built-in table.
  TProgramKeyTable();

  // One [Keys] line. Copy key empty: the program copies on selection. An
  // unreadable line, a repeated name (the first line counts, as for every
  // key of config.ini) or a line that would send Ctrl+C, Ctrl+X or Ctrl+V to
  // a known terminal changes nothing and returns false.
  bool AddLine(const QString& name, const QString& value);

  // User lines before built-in ones, in each the instance name before the
  // class name, case ignored. Nothing for a program with the usual keys.
  std::optional<TProgramKeys> Find(const TWindowClass& window) const;
  // Whether the built-in table knows either name as a terminal.
  bool IsTerminal(const TWindowClass& window) const;
  // Never a control-character key for a known terminal.
  TKeyChoice Choose(TKeyAction action, const TWindowClass& window) const;

private:
  static std::optional<TProgramKeys> Lookup(const QHash<QString, TProgramKeys>& table, const TWindowClass& window);
  static TKeyChoice ChooseFrom(TKeyAction action, const std::optional<TProgramKeys>& keys);

  QHash<QString, TProgramKeys> FBuiltIn;  // by lower-case name
  QHash<QString, TProgramKeys> FUser;
};

// The table with config.ini's [Keys] lines, read again when the file
// changed; each ignored line is logged once per reading.
const TProgramKeyTable& GetProgramKeyTable();

// For the program that has the focus now.
TKeyChoice ChooseFocusedKeys(TKeyAction action);

// Makes the focused program copy (or cut): sends its key, or takes its
// PRIMARY selection onto the CLIPBOARD. True when keys were sent (the
// modifiers the user holds were lifted for them).
bool SendCopyKeys(TKeyAction action);
// Makes the focused program paste what is on the CLIPBOARD (also served on
// PRIMARY for a program that pastes from there). True when keys were sent.
bool SendPasteKeys();
// When shortCut, one of the program's global shortcuts, is the focused
// program's own copy or paste key, sends it on to the program and returns
// true: the user gets what the program does with that key.
bool PassOwnKey(int shortCut);
