#include "tray/NotifyIcon.h"

// Placeholder until the tray component lands.
void TInfoBalloon::SetText(const QString& text) {
  if (text == FText) return;
  FText = text;
  FOwner->BalloonChanged(true);
}
void TInfoBalloon::SetTitle(const QString& title) { FTitle = title; }
void TInfoBalloon::SetTimeout(int seconds) { FTimeout = seconds; }
void TInfoBalloon::SetIcon(TBalloonIconType icon) { FIcon = icon; }

TNotifyIcon::TNotifyIcon(QObject* owner) : QObject(owner) {}
TNotifyIcon::~TNotifyIcon() = default;
void TNotifyIcon::SetVisible(bool visible) { FVisible = visible; }
void TNotifyIcon::SetTitle(const QString& title) { FTitle = title; }
void TNotifyIcon::SetIcon(const QIcon& icon) { FIcon = icon; }
void TNotifyIcon::BalloonChanged(bool) {}
