#pragma once
// The clipboard monitor and the capture and restore of every format.
#include <QString>
#include <functional>

struct TPvClipListRec;

class TPvClipboardManager {
public:
  TPvClipboardManager();
  ~TPvClipboardManager();  // leaves the monitoring

  void SetViewerEnabled(bool enabled);

  int SaveClipboard(const QString& fileName);     // 0 or 1
  int RestoreClipboard(const QString& fileName);  // 0 or 1
  int CaptureClip(TPvClipListRec& clip);          // 0 or 1
  // True when the clipboard carries a password manager's secret hint.
  bool IsSecret();

  // Once per clipboard change and once right after joining, on the GUI thread.
  std::function<void(TPvClipboardManager* sender)> OnClipboardChange;
};

TPvClipboardManager* GetClipboardManager();
void FreeClipboardManager();
void TrimWorkingSet();
