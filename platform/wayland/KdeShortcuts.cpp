/*
 * Translates between hotkeys and what KDE's services expect, as pure functions without state. One
 * pair turns a hotkey identifier into an action name and back, another function builds the Qt key
 * code, and the last one fills in the text of the KWin script.
 */
#include "platform/wayland/KdeShortcuts.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "platform/toolkit/ShortCut.h"

namespace {
const QString ActionPrefix = QStringLiteral("hotkey-");

// A JavaScript string literal of s, quotes and all.
QString JsString(const QString& s) {
  // JSON's escaping does the quoting: s is wrapped in an array and the outer brackets are cut off,
  // so a\b becomes ["a\\b"] and then "a\\b".
  const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}
}  // namespace

int KGlobalAccelKey(uint32_t modifiers, uint32_t virtualKey) {
  const auto vk = static_cast<uint8_t>(virtualKey & 0xFF);
  if (!vk || vk == 0x10 || vk == 0x11 || vk == 0x12) return 0;  // a modifier alone
  TShortCut shortCut = vk;
  if (modifiers & 4) shortCut |= scShift;
  if (modifiers & 2) shortCut |= scCtrl;
  if (modifiers & 1) shortCut |= scAlt;
  const QKeyCombination combination = ShortCutToKeyCombination(shortCut);
  if (combination.key() == Qt::Key_unknown) return 0;
  const Qt::KeyboardModifiers kept = combination.keyboardModifiers() & ~Qt::KeypadModifier;
  return QKeyCombination(kept, combination.key()).toCombined();
}

QString KGlobalAccelAction(int id) { return ActionPrefix + QString::number(id); }

int HotKeyOfKGlobalAccelAction(const QString& action) {
  if (!action.startsWith(ActionPrefix)) return 0;
  // "hotkey-12" gives 12, while "hotkey-", "hotkey-x" and "hotkey-0" all give 0, so 0 can never be
  // a real identifier.
  bool ok = false;
  const int id = action.mid(ActionPrefix.size()).toInt(&ok);
  return ok && id > 0 ? id : 0;
}

QString KWinFocusScript(const QString& service, const QString& path, const QString& interface, const QString& method) {
  // Plasma 5 names the window a client, Plasma 6 a window.
  return QStringLiteral(
             "function report(w) {\n"
             "  callDBus(%1, %2, %3, %4,\n"
             "           w ? String(w.resourceName) : \"\", w ? String(w.resourceClass) : \"\",\n"
             "           w ? String(w.pid) : \"0\");\n"
             "}\n"
             "(workspace.windowActivated || workspace.clientActivated).connect(report);\n"
             "report(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);\n")
      .arg(JsString(service), JsString(path), JsString(interface), JsString(method));
}
