/*
 * Builds the translated texts for hotkeys and armed captures from plain values, without touching
 * the window or any state. A hotkey identifier is turned into a purpose, the purpose into one line
 * of a refusal, and the lines into the balloon's text. An empty string serves as "unknown"
 * throughout, and each text has a shorter form for it.
 */
#include "app/MainNotices.h"

#include <QCoreApplication>

#include "clipboard/umgrGlobalHotKey.h"
#include "platform/toolkit/ShortCut.h"

QString HotKeyPurpose(int id, const std::function<QString(int)>& clipNumber) {
  // The captions of the fields where these shortcuts are set.
  const QString actions[] = {QCoreApplication::translate("MainNotices", "복사하기"),
                             QCoreApplication::translate("MainNotices", "잘라내기"),
                             QCoreApplication::translate("MainNotices", "붙여넣기")};
  if (id == GlobalHotKeyCopy) return actions[0];
  if (id == GlobalHotKeyCut) return actions[1];
  if (id == GlobalHotKeyPaste) return actions[2];
  // Identifiers below the first clip's are none of the clip hotkeys; stopping here also keeps the
  // offset below from going negative.
  if (id < MakeHotKeyId(0, 0)) return QString();
  // Each clip takes a block of ten identifiers: an offset of 32 gives clip index 3 and action 2,
  // paste. The action is read from the whole id, which agrees with the offset as long as
  // MakeHotKeyId(0, 0) is a multiple of ten.
  const int clipIndex = (id - MakeHotKeyId(0, 0)) / 10;
  const int action = id % 10;
  const QString number = clipNumber ? clipNumber(clipIndex) : QString();
  // Actions 3 to 9 of a block have no caption; this test must stay ahead of the array access.
  if (action > 2 || number.isEmpty()) return QString();
  // Both values go in with one arg call, so a percent sign in the number is not taken for a place
  // marker.
  return QCoreApplication::translate("MainNotices", "번호 %1 %2").arg(number, actions[action]);
}

QString RefusedHotKeyLine(int id, int shortCut, const std::function<QString(int)>& clipNumber) {
  const QString purpose = HotKeyPurpose(id, clipNumber);
  const QString keys = ShortCutToText(static_cast<TShortCut>(shortCut));
  return purpose.isEmpty() ? keys : keys + QStringLiteral(": ") + purpose;
}

QString RefusedHotKeysText(const QStringList& lines) {
  return QCoreApplication::translate("MainNotices", "다른 프로그램이 이미 사용 중이라 단축키를 등록하지 못했습니다.") +
         QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

QString ArmedTip(const QString& title, bool cut, const QString& clipNumber) {
  // The arg call belongs to the numbered texts alone; the new-clip texts have no marker to fill.
  const QString line = clipNumber.isEmpty()
                           ? (cut ? QCoreApplication::translate("MainNotices", "잘라내기 대기 중: 새 클립")
                                  : QCoreApplication::translate("MainNotices", "복사하기 대기 중: 새 클립"))
                           : (cut ? QCoreApplication::translate("MainNotices", "잘라내기 대기 중: 번호 %1")
                                  : QCoreApplication::translate("MainNotices", "복사하기 대기 중: 번호 %1"))
                                 .arg(clipNumber);
  return title + QLatin1Char('\n') + line;
}

QString StoreFailureText(const QString& reason) {
  const QString text = QCoreApplication::translate(
      "MainNotices", "복사한 내용을 저장하지 못했습니다 (디스크가 가득 찼거나 데이터 폴더에 쓸 수 없습니다). 목록은 그대로입니다.");
  return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
}
