#pragma once
// The main manager: carries no state; re-registers the global hotkeys.
class TMainManager {
public:
  void ReRegisterGlobalHotKeys();
};

TMainManager* GetMainManager();
void FreeMainManager();
