/*
 * Drops the three global shortcuts and registers them again from the settings store, through a
 * manager created on first request.
 */
#include "app/umgrMain.h"

#include "clipboard/umgrGlobalHotKey.h"
#include "store/umgrIni.h"

namespace {
TMainManager* g_mainManager = nullptr;
}

void TMainManager::ReRegisterGlobalHotKeys() {
  const int ids[] = {GlobalHotKeyCopy, GlobalHotKeyCut, GlobalHotKeyPaste};
  for (int id : ids) UnregisterGlobalHotKey(id);
  for (int selector = 0; selector < 3; ++selector) {
    const int value = GetINIManager()->ReadShortCutSetting(selector);
    // A stored value of 0 leaves that shortcut unregistered after the loop above.
    if (value > 0) RegisterGlobalHotKey(ids[selector], -1, value);
  }
}

TMainManager* GetMainManager() {
  if (!g_mainManager) g_mainManager = new TMainManager();
  return g_mainManager;
}

void FreeMainManager() {
  delete g_mainManager;
  g_mainManager = nullptr;
}
