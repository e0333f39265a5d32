#pragma once
// Pavlon's own hotkeys are released while a shortcut field records, or the
// combination the user presses would fire the hotkey (the X grab takes it)
// instead of reaching the field. Each field holds one THotKeySuspension:
// the hotkeys are suspended while any field holds, and come back once none
// does. The release is put off to the event loop, so the focus moving from
// one field to the next does not grab everything again in between.

class THotKeySuspension {
public:
  THotKeySuspension() = default;
  ~THotKeySuspension() { Release(); }
  THotKeySuspension(const THotKeySuspension&) = delete;
  THotKeySuspension& operator=(const THotKeySuspension&) = delete;

  // Both may be called any number of times; only a change counts.
  void Hold();
  void Release();
  bool Holding() const { return FHolding; }

  // Fields holding right now, and whether the hotkey service is suspended
  // (it stays so until the event loop runs after the last release).
  static int Holders();
  static bool Suspended();
  // Ends a suspension that no field holds at once, without waiting for the
  // event loop (before a nested loop that must find the hotkeys working).
  static void ResumeNow();

private:
  bool FHolding = false;
};
