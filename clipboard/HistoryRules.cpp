#include "clipboard/HistoryRules.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "clipboard/ContentFile.h"

namespace {
// The kernel keeps the first 15 bytes of a program's name.
constexpr qsizetype kProcessNameLength = 15;

bool NameMatches(const QString& name, const QString& entry, bool processName) {
  if (name.isEmpty() || entry.isEmpty()) return false;
  if (name.compare(entry, Qt::CaseInsensitive) == 0) return true;
  return processName && name.size() == kProcessNameLength &&
         entry.left(kProcessNameLength).compare(name, Qt::CaseInsensitive) == 0;
}
}  // namespace

bool IsSameProgram(const TProgramIdentity& a, const TProgramIdentity& b) {
  if (a.Pid != 0 && b.Pid != 0) return a.Pid == b.Pid;
  for (const QString& name : a.Names)
    for (const QString& other : b.Names)
      if (NameMatches(name, other, false)) return true;
  if (NameMatches(a.Process, b.Process, true)) return true;
  for (const QString& name : a.Names)
    if (NameMatches(b.Process, name, true)) return true;
  for (const QString& name : b.Names)
    if (NameMatches(a.Process, name, true)) return true;
  return false;
}

bool IsListedProgram(const TProgramIdentity& program, const QStringList& list) {
  for (const QString& entry : list) {
    for (const QString& name : program.Names)
      if (NameMatches(name, entry, false)) return true;
    if (NameMatches(program.Process, entry, true)) return true;
  }
  return false;
}

bool IsCapture(THistoryAction action) {
  return action == THistoryAction::Add || action == THistoryAction::MoveRepeat || action == THistoryAction::ToArmed;
}

THistoryAction THistoryRules::Decide(const TClipboardChange& change) const {
  if (!FSettings.Enabled) {
    // Only a waiting shortcut captures, as it always has.
    if (!change.Armed) return THistoryAction::Nothing;
    return change.SecretHint ? THistoryAction::SkipSecretHint : THistoryAction::ToArmed;
  }
  if (change.Own && !change.Armed) return THistoryAction::SkipOwn;
  if (FPaused && !change.Armed) return THistoryAction::SkipPaused;
  if (change.OwnerGone) return THistoryAction::OfferLast;
  // Secrets stay out of every clip, also the one a shortcut waits for.
  if (!change.Own && IsListedProgram(change.Owner, FSettings.Ignore)) return THistoryAction::SkipSecretOwner;
  if (change.SecretHint) return THistoryAction::SkipSecretHint;
  if (change.Armed) return THistoryAction::ToArmed;
  return change.Repeat ? THistoryAction::MoveRepeat : THistoryAction::Add;
}

bool THistoryRules::ChangeEndsArming(const TProgramIdentity& focusedAtPress, int64_t armedAtMs,
                                     const TClipboardChange& change, int64_t nowMs) const {
  if (!FSettings.Enabled) return false;
  if (ArmingExpired(armedAtMs, nowMs)) return true;
  if (change.Own) return false;
  if (change.OwnerGone) return true;
  if (focusedAtPress.IsEmpty() || change.Owner.IsEmpty()) return false;
  return !IsSameProgram(focusedAtPress, change.Owner);
}

std::vector<size_t> THistoryRules::OverLimit(const std::vector<bool>& hasShortCut) const {
  const size_t limit = size_t(THistorySettings::ClampLimit(FSettings.Limit));
  size_t plain = 0;
  for (const bool has : hasShortCut)
    if (!has) ++plain;
  std::vector<size_t> over;
  for (size_t i = 0; i < hasShortCut.size() && plain > limit; ++i)
    if (!hasShortCut[i]) {
      over.push_back(i);
      --plain;
    }
  return over;
}

namespace {
// A content file's formats in order, each by its name (or its number when it
// is a predefined one) and size, and its reply types by name; the bytes of
// the formats go into hash when one is given. Empty when the file is damaged.
QByteArray ReadSignature(QIODevice& in, QCryptographicHash* hash) {
  try {
    TContentReader reader(in);
    if (reader.ReadByte() != kContentListStart) return {};
    QByteArray layout;
    while (reader.PeekByte() != kContentListEnd) {
      const int32_t format = reader.ReadInteger();
      const QByteArray name = reader.ReadString();
      const int32_t size = reader.ReadInteger();
      if (size < 0 || size > reader.Left()) return {};
      if (format == 0 && name.isEmpty()) {
        // The reply types' table: small, and compared by its names.
        const auto types = DecodeReplyTypes(reader.ReadBytes(size));
        layout += "types";
        if (types)
          for (const TReplyType& t : *types)
            layout += ' ' + (t.Name.isEmpty() ? '#' + QByteArray::number(t.Type) : t.Name) + '/' +
                      QByteArray::number(t.Unit);
        layout += '\n';
        continue;
      }
      layout += (name.isEmpty() ? '#' + QByteArray::number(format) : '=' + name) + ' ' + QByteArray::number(size) + '\n';
      if (hash)
        hash->addData(reader.ReadBytes(size));
      else if (!in.seek(in.pos() + size))
        return {};
    }
    return layout;
  } catch (const std::exception&) {
    return {};
  }
}
}  // namespace

int TRepeatFinder::Find(const QByteArray& content, const QStringList& files) {
  QBuffer buffer;
  buffer.setData(content);
  if (!buffer.open(QIODevice::ReadOnly)) return -1;
  QCryptographicHash contentHash(QCryptographicHash::Sha256);
  const QByteArray layout = ReadSignature(buffer, &contentHash);
  if (layout.isEmpty()) return -1;
  const QByteArray hash = contentHash.result();
  for (int i = 0; i < files.size(); ++i) {
    const QString& file = files[i];
    struct stat st {};
    if (file.isEmpty() || stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    TKnown& known = FKnown[file];
    if (known.Size != st.st_size || known.ModifiedNs != modified) {
      known = {st.st_size, modified, {}, {}};
      QFile in(file);
      if (in.open(QIODevice::ReadOnly)) known.Layout = ReadSignature(in, nullptr);
    }
    if (known.Layout != layout) continue;
    if (known.Hash.isEmpty()) {
      QFile in(file);
      QCryptographicHash fileHash(QCryptographicHash::Sha256);
      if (!in.open(QIODevice::ReadOnly) || ReadSignature(in, &fileHash) != layout) continue;
      known.Hash = fileHash.result();
    }
    if (known.Hash == hash) return i;
  }
  return -1;
}
