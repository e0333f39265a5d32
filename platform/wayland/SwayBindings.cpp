/*
 * Converts hotkeys to sway's binding syntax and reads sway's configuration and events back into
 * comparable values. Combinations from both sides go through NormalizeSwayCombo, so a hotkey and a
 * configured binding can be matched as plain strings. The command text carries the hotkey
 * identifier, which is how a binding event is traced back to its hotkey.
 */
#include "platform/wayland/SwayBindings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include "platform/toolkit/VirtualKeys.h"
#include "platform/wayland/XkbKeys.h"

namespace {

const QString CommandPrefix = QStringLiteral("nop pavlon-hotkey ");

// Canonical modifier names, in the order NormalizeSwayCombo writes them.
QString CanonicalModifier(const QString& m) {
  const QString l = m.toLower();
  if (l == "shift") return QStringLiteral("Shift");
  if (l == "ctrl" || l == "control") return QStringLiteral("Ctrl");
  if (l == "alt" || l == "mod1") return QStringLiteral("Mod1");
  if (l == "mod2") return QStringLiteral("Mod2");
  if (l == "mod3") return QStringLiteral("Mod3");
  if (l == "mod4" || l == "super" || l == "logo") return QStringLiteral("Mod4");
  if (l == "mod5") return QStringLiteral("Mod5");
  if (l == "caps" || l == "lock") return QStringLiteral("Lock");
  // Empty marks an unknown name, which makes the caller reject the whole combination.
  return {};
}

const QStringList ModifierOrder = {"Ctrl", "Shift", "Mod1", "Mod2", "Mod3", "Mod4", "Mod5", "Lock"};

}  // namespace

QString SwayCombo(uint32_t modifiers, uint32_t virtualKey) {
  const std::string key = KeySymName(VirtualKeyToKeySym(virtualKey & 0xFF));
  // Without a key name the result must be empty, or the modifiers alone would pass for a
  // combination.
  if (key.empty()) return {};
  QString combo;
  if (modifiers & 2) combo += QStringLiteral("Ctrl+");
  if (modifiers & 4) combo += QStringLiteral("Shift+");
  if (modifiers & 1) combo += QStringLiteral("Mod1+");
  return combo + QString::fromStdString(key);
}

QString NormalizeSwayCombo(const QString& combo) {
  const QStringList parts = combo.split('+');
  // A trailing plus leaves an empty last part, so "Ctrl+" has no key and is rejected.
  if (parts.isEmpty() || parts.last().isEmpty()) return {};
  // As a set, a modifier written twice or under two names counts once: "Control+shift+ctrl+C"
  // comes out as "Ctrl+Shift+c".
  QSet<QString> mods;
  for (int i = 0; i + 1 < parts.size(); ++i) {
    const QString m = CanonicalModifier(parts[i]);
    if (m.isEmpty()) return {};  // a variable left unexpanded, a typo: not comparable
    mods.insert(m);
  }
  QString key = parts.last();
  // Only single characters are lowered; longer key names such as "Return" keep their case.
  if (key.size() == 1) key = key.toLower();
  QString out;
  for (const QString& m : ModifierOrder)
    if (mods.contains(m)) out += m + '+';
  return out + key;
}

QSet<QString> BoundCombos(const QString& config) {
  QSet<QString> bound;
  QHash<QString, QString> vars;
  int depth = 0;  // inside a mode or other block
  static const QRegularExpression space(QStringLiteral("\\s+"));
  for (QString line : config.split('\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    QStringList words = line.split(space, Qt::SkipEmptyParts);
    // Variables are collected as the lines go by, so a bindsym sees those set above it. With "set
    // $mod Mod4", a later "$mod+c" becomes "Mod4+c".
    if (words.first() == "set" && words.size() >= 3 && words[1].startsWith('$')) {
      vars.insert(words[1], words.mid(2).join(' '));
      continue;
    }
    const bool opens = line.endsWith('{');
    const bool closes = line == "}";
    // Clamped at zero, so a stray closing brace cannot make later top-level lines look nested.
    if (closes) { depth = qMax(0, depth - 1); continue; }
    if (depth == 0 && words.first() == "bindsym") {
      // Options such as --release stand before the combination and are skipped.
      int i = 1;
      while (i < words.size() && words[i].startsWith("--")) ++i;
      if (i < words.size()) {
        QString combo = words[i];
        // Longest names first, so $mod does not eat into $modifier.
        QStringList names = vars.keys();
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& v : names) combo.replace(v, vars.value(v));
        const QString n = NormalizeSwayCombo(combo);
        if (!n.isEmpty()) bound.insert(n);
      }
    }
    // Raised only after the line itself was examined, since the opening line still belongs to the
    // outer level.
    if (opens) ++depth;
  }
  return bound;
}

QString HotKeyCommand(int id) { return CommandPrefix + QString::number(id); }

int HotKeyOfBindingEvent(const QByteArray& json) {
  const QJsonDocument doc = QJsonDocument::fromJson(json);
  if (!doc.isObject()) return 0;
  // Missing or mistyped members turn into empty values along this chain, so an unrelated event
  // ends at the prefix test with 0.
  const QString command = doc.object().value("binding").toObject().value("command").toString();
  if (!command.startsWith(CommandPrefix)) return 0;
  bool ok = false;
  const int id = command.mid(CommandPrefix.size()).trimmed().toInt(&ok);
  return ok && id > 0 ? id : 0;
}
