/*
 * Turns the list of links into text and back. The text is a head line, a line with the device id
 * and the sync folder, and one line of five tab-separated fields for each link. Decoding gives up
 * on the whole file when one of the first two lines is wrong, but drops only the line when a link
 * is.
 */
#include "store/SyncLinks.h"

#include <QList>

namespace {
const QByteArray kHead = "pavlon-sync-clips 1";

// Wall time, counter and device id joined by dots, as in 1700000000000.2. and 32 hex digits. None
// of the parts can hold a dot, so ParseVersion can split on it.
QByteArray Version(const TSyncVersion& v) {
  return QByteArray::number(v.Stamp.Wall) + '.' + QByteArray::number(v.Stamp.Counter) + '.' + v.Device.Hex().toLatin1();
}

std::optional<TSyncVersion> ParseVersion(const QByteArray& text) {
  const QList<QByteArray> parts = text.split('.');
  if (parts.size() != 3) return std::nullopt;
  bool ok1 = false, ok2 = false;
  TSyncVersion v;
  v.Stamp.Wall = parts[0].toULongLong(&ok1);
  v.Stamp.Counter = parts[1].toUInt(&ok2);
  const std::optional<TSyncDeviceId> d = TSyncDeviceId::FromHex(QString::fromLatin1(parts[2]));
  if (!ok1 || !ok2 || !d) return std::nullopt;
  v.Device = *d;
  return v;
}

// A file name of the data folder: one name, no folder, no control characters.
bool PlainLeaf(const QString& leaf) {
  // Used in both directions. Refusing characters below 0x20 also keeps tabs and line breaks out of
  // the name, which would split its line into wrong fields.
  if (leaf.isEmpty() || leaf == QLatin1String(".") || leaf == QLatin1String("..")) return false;
  for (QChar c : leaf)
    if (c == u'/' || c.unicode() < 0x20) return false;
  return true;
}
}  // namespace

QByteArray EncodeSyncLinks(const TSyncLinks& links) {
  QByteArray out = kHead + '\n' + links.Device.Hex().toLatin1() + '\t' + links.Folder.toUtf8() + '\n';
  for (const TSyncLink& l : links.Links) {
    if (!PlainLeaf(l.FileLeaf)) continue;
    out += l.FileLeaf.toUtf8() + '\t' + l.Key.Device.Hex().toLatin1() + '\t' + QByteArray::number(l.Key.Number) + '\t' +
           QByteArray::number(l.ShortCuts[0]) + ',' + QByteArray::number(l.ShortCuts[1]) + ',' +
           QByteArray::number(l.ShortCuts[2]) + '\t' + Version(l.Content) + '\n';
  }
  return out;
}

std::optional<TSyncLinks> DecodeSyncLinks(const QByteArray& bytes) {
  QList<QByteArray> lines = bytes.split('\n');
  if (lines.size() < 2 || lines[0] != kHead) return std::nullopt;
  // The folder is the rest of the line: a tab in its name is its own.
  const qsizetype tab = lines[1].indexOf('\t');
  if (tab < 0) return std::nullopt;
  const std::optional<TSyncDeviceId> device = TSyncDeviceId::FromHex(QString::fromLatin1(lines[1].left(tab)));
  if (!device) return std::nullopt;
  TSyncLinks links;
  links.Device = *device;
  links.Folder = QString::fromUtf8(lines[1].mid(tab + 1));
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QList<QByteArray> f = lines[i].split('\t');
    // The text ends in a line break, so the last piece of the split is empty and is dropped here
    // too.
    if (f.size() != 5) continue;
    TSyncLink l;
    l.FileLeaf = QString::fromUtf8(f[0]);
    const std::optional<TSyncDeviceId> d = TSyncDeviceId::FromHex(QString::fromLatin1(f[1]));
    bool ok = false;
    l.Key.Number = f[2].toULongLong(&ok);
    const QList<QByteArray> keys = f[3].split(',');
    const std::optional<TSyncVersion> v = ParseVersion(f[4]);
    if (!PlainLeaf(l.FileLeaf) || !d || !ok || keys.size() != 3 || !v) continue;
    l.Key.Device = *d;
    bool good = true;
    for (size_t k = 0; k < 3; ++k) {
      bool kok = false;
      l.ShortCuts[k] = keys[static_cast<qsizetype>(k)].toInt(&kok);
      // The range is that of a shortcut in the log, where 0 means none; one bad value drops the
      // whole link.
      good &= kok && l.ShortCuts[k] >= 0 && l.ShortCuts[k] <= 0xFFFF;
    }
    if (!good) continue;
    l.Content = *v;
    links.Links.push_back(std::move(l));
  }
  return links;
}
