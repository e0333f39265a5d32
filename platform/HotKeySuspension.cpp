/*
 * Counts holds across every THotKeySuspension: the first suspends the platform's hotkey service,
 * and the last release queues one zero-delay timer that resumes it through ResumeIfFree, unless
 * ResumeNow got there earlier.
 */
#include "platform/HotKeySuspension.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>

#include "platform/IHotKeyService.h"
#include "platform/Platform.h"

namespace {

int g_holders = 0;
// The service that was told to suspend; a platform replaced meanwhile (in
// tests) must not miss its resume.
std::weak_ptr<IHotKeyService> g_suspended;
bool g_resumeQueued = false;

void ResumeIfFree() {
  g_resumeQueued = false;
  // A field may have taken hold between the release and this timer.
  if (g_holders > 0) return;
  if (std::shared_ptr<IHotKeyService> service = g_suspended.lock()) service->SetSuspended(false);
  g_suspended.reset();
}

}  // namespace

void THotKeySuspension::Hold() {
  if (FHolding) return;
  FHolding = true;
  if (g_holders++ > 0) return;
  std::shared_ptr<IHotKeyService> service = GetPlatform().HotKeys;
  // Hold, Release, Hold before the timer runs: the service is still suspended, so it is not told
  // again, and the timer finds g_holders at 1.
  if (g_suspended.lock() == service) return;  // a release still waiting for the loop
  if (std::shared_ptr<IHotKeyService> old = g_suspended.lock()) old->SetSuspended(false);
  g_suspended = service;
  if (service) service->SetSuspended(true);
}

void THotKeySuspension::Release() {
  if (!FHolding) return;
  FHolding = false;
  if (--g_holders > 0 || g_resumeQueued) return;
  // Without an application there is no event loop to run the timer.
  if (!QCoreApplication::instance()) {
    ResumeIfFree();
    return;
  }
  g_resumeQueued = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] { ResumeIfFree(); });
}

int THotKeySuspension::Holders() { return g_holders; }

bool THotKeySuspension::Suspended() { return !g_suspended.expired(); }

void THotKeySuspension::ResumeNow() {
  if (g_holders == 0) ResumeIfFree();
}
