#include "clipboard/umgrClipboard.h"

#include "cliplist/PvClipListRec.h"

// Placeholder until capture and restore land.
namespace {
TPvClipboardManager* g_clipboardManager = nullptr;
}

TPvClipboardManager::TPvClipboardManager() = default;
TPvClipboardManager::~TPvClipboardManager() { SetViewerEnabled(false); }
void TPvClipboardManager::SetViewerEnabled(bool) {}
int TPvClipboardManager::SaveClipboard(const QString&) { return 1; }
int TPvClipboardManager::RestoreClipboard(const QString&) { return 1; }
int TPvClipboardManager::CaptureClip(TPvClipListRec&) { return 1; }
bool TPvClipboardManager::IsSecret() { return false; }

TPvClipboardManager* GetClipboardManager() {
  if (!g_clipboardManager) g_clipboardManager = new TPvClipboardManager();
  return g_clipboardManager;
}
void FreeClipboardManager() {
  delete g_clipboardManager;
  g_clipboardManager = nullptr;
}
void TrimWorkingSet() {}
