#pragma once
// The texts the main window puts on the tray for the state of its hotkeys
// and of an armed capture.
#include <QString>
#include <QStringList>
#include <functional>

// What a hotkey identifier is for, as the user set it: "복사하기" for the
// global copy, "번호 3 붙여넣기" for clip 3's paste. clipNumber gives the
// number a clip index shows in the list, empty when there is no such clip.
QString HotKeyPurpose(int id, const std::function<QString(int clipIndex)>& clipNumber);

// One line of the refusal balloon: "Ctrl+Shift+C: 복사하기".
QString RefusedHotKeyLine(int id, int shortCut, const std::function<QString(int clipIndex)>& clipNumber);

// The balloon naming the shortcuts another program holds, one per line.
QString RefusedHotKeysText(const QStringList& lines);

// The tray tip while a capture is armed: the title, then which clip waits
// for the next clipboard change ("" for a new clip).
QString ArmedTip(const QString& title, bool cut, const QString& clipNumber);

// A capture that could not be stored (a full disk, a folder that cannot be
// written) is told once: the first failure after a stored capture, or since
// the start, says so; the ones after it stay quiet until a capture is
// stored again.
class TStoreFailureNotice {
public:
  // True when this failure is to be told.
  bool Failed() {
    const bool tell = !FTold;
    FTold = true;
    return tell;
  }
  void Stored() { FTold = false; }

private:
  bool FTold = false;
};

// The balloon of a capture that could not be stored; reason as the system
// gave it (may be empty).
QString StoreFailureText(const QString& reason);
