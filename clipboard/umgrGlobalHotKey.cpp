#include "clipboard/umgrGlobalHotKey.h"

#include "platform/IHotKeyService.h"
#include "platform/Platform.h"

// Placeholder until the hotkey registry lands.
int8_t RegisterGlobalHotKey(int, int, int) { return -7; }
int8_t UnregisterGlobalHotKey(int) { return 0; }
int8_t ShortCutToHotKey(int, uint32_t& m, uint32_t& k) { m = k = 0; return 0; }
int MakeHotKeyId(int clipIndex, int action) { return 200010 + clipIndex * 10 + action; }
int8_t DecodeHotKeyId(int id, int& clipIndex, int& action) {
  clipIndex = (id - 200010) / 10;
  action = id % 10;
  return 0;
}
int8_t CheckForbiddenShortCut(int) { return 0; }
void SendKeyStroke(uint16_t, TShiftState, bool) {}
void PressModifiers(TShiftState) {}
void SetGlobalHotKeyHandler(std::function<void(int)> handler) { GetPlatform().HotKeys->SetHandler(std::move(handler)); }
