/*
 * Makes changes to a clip list durable by appending them to a journal beside the XML store, and
 * replays them on load. The journal's header carries a fingerprint of the store file it builds on,
 * so changes are applied only to that file or to one a checkpoint names. A change is encoded,
 * appended and synced; loading decodes the records and applies them in order. Compaction keeps a
 * fixed order: write and flush the new store, append a checkpoint, rename the store, restart the
 * journal with the later changes. Appending needs a journal that Open or WriteFresh has opened.
 */
#include "store/ClipJournal.h"
#include "store/umgrXML.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstring>

#include "diag/OperationLog.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/OwnFile.h"
#include "sys/uVMSystem.h"

namespace {

constexpr char kMagic[8] = {'P', 'V', 'L', 'N', 'J', 'R', 'N', 'L'};
constexpr uint32_t kVersion = 1;
// Header layout by offset: magic at 0, version at 8, flags at 12, store size at 16, store hash at
// 24, a zero word at 32, and at 36 the check over the first 36 bytes.
constexpr size_t kHeaderSize = 40;
constexpr size_t kRecordHead = 9;  // length, check, type
// Larger than any record the program writes (a display text is bounded by
// the clip's text); a length beyond it is damage, not a record.
constexpr uint32_t kMaxPayload = uint32_t(1) << 30;

// Held in a function-local static, so it is constructed on first use, whichever caller comes
// first.
std::function<bool(TJournalStep)>& Fault() {
  static std::function<bool(TJournalStep)> fault;
  return fault;
}

// Asks the function given to SetJournalFault whether a step may go ahead. A refusal looks like a
// failed system call, with errno set to EIO, so callers take their ordinary error path. With no
// function set every step is allowed.
bool Allowed(TJournalStep step) {
  const auto& fault = Fault();
  if (!fault || fault(step)) return true;
  errno = EIO;
  return false;
}

// Fixed-width numbers go out lowest byte first by shifting, so the file does not depend on the
// machine's byte order.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint32_t GetU32(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}
uint64_t GetU64(const char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

// Writes seven bits per byte, lowest first, with the top bit set on every byte but the last. 300
// becomes AC 02: its low seven bits are 2C, plus the 80 flag, then 300 >> 7 = 2.
void PutVar(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}
// Zigzag mapping, so that small negative numbers stay short too: 0, -1, 1, -2 become 0, 1, 2, 3.
// Without it -1 would take five bytes as a 32-bit value.
void PutSigned(std::string& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  PutVar(out, (u << 1) ^ (v < 0 ? 0xFFFFFFFFu : 0u));
}
void PutText(std::string& out, const std::string& utf8) {
  PutVar(out, utf8.size());
  out += utf8;
}

// Reads a payload; every getter fails once anything is out of place.
class TReader {
public:
  // Keeps pointers into the caller's bytes and copies nothing, so those bytes must outlive the
  // reader.
  explicit TReader(std::string_view bytes) : FP(bytes.data()), FEnd(bytes.data() + bytes.size()) {}
  bool Var(uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (FP >= FEnd) return Bad();
      const auto b = static_cast<unsigned char>(*FP++);
      // The tenth byte has room for bit 63 alone. Anything above 1 would overflow 64 bits or
      // announce an eleventh byte.
      if (shift == 63 && b > 1) return Bad();
      v |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return Bad();
  }
  bool Signed(int32_t& v) {
    uint64_t u = 0;
    if (!Var(u) || u > 0xFFFFFFFFu) return Bad();
    const auto w = static_cast<uint32_t>(u);
    // Undoes PutSigned: the lowest bit picks a mask of all ones or zero. For 3 this is 1 ^
    // FFFFFFFF, which is -2.
    v = static_cast<int32_t>((w >> 1) ^ (0u - (w & 1)));
    return true;
  }
  bool Byte(uint8_t& v) {
    if (FP >= FEnd) return Bad();
    v = static_cast<uint8_t>(*FP++);
    return true;
  }
  bool U64(uint64_t& v) {
    if (FEnd - FP < 8) return Bad();
    v = GetU64(FP);
    FP += 8;
    return true;
  }
  bool Text(QString& v) {
    uint64_t n = 0;
    // The length is compared with the bytes left before it is used, so a wrong one can neither
    // read past the end nor narrow badly in the cast.
    if (!Var(n) || n > static_cast<uint64_t>(FEnd - FP)) return Bad();
    v = TextFromUtf8(QByteArrayView(FP, static_cast<qsizetype>(n)));
    FP += n;
    return true;
  }
  // True only if no getter failed and nothing is left over; a payload with extra bytes at its end
  // is therefore refused as well.
  bool Done() const { return FOk && FP == FEnd; }

private:
  // The failure sticks: FOk is never set back, so Done stays false even if a later getter
  // succeeds.
  bool Bad() {
    FOk = false;
    return false;
  }
  const char* FP;
  const char* FEnd;
  bool FOk = true;
};

std::string Utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The check is computed last, over the 36 bytes already in h, so a new field has to go before it
// and moves the offsets ParseHeader reads.
std::string HeaderBytes(const TStoreFingerprint& base) {
  std::string h(kMagic, sizeof kMagic);
  PutU32(h, kVersion);
  PutU32(h, base.Missing ? 1u : 0u);
  PutU64(h, base.Size);
  PutU64(h, base.Hash);
  PutU32(h, 0);
  PutU32(h, static_cast<uint32_t>(StoreHash64(h.data(), h.size())));
  return h;
}

// Leaves base untouched when it returns false. The check is verified before version and flags, so
// those are only judged once the header is known to be intact.
bool ParseHeader(std::string_view bytes, TStoreFingerprint& base) {
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  if (GetU32(bytes.data() + 36) != static_cast<uint32_t>(StoreHash64(bytes.data(), 36))) return false;
  if (GetU32(bytes.data() + 8) != kVersion) return false;
  const uint32_t flags = GetU32(bytes.data() + 12);
  if (flags > 1 || GetU32(bytes.data() + 32) != 0) return false;
  base.Missing = flags & 1;
  base.Size = GetU64(bytes.data() + 16);
  base.Hash = GetU64(bytes.data() + 24);
  return true;
}

// The field order must match GetClip, and PutLean and GetLean use the same one; the format has no
// field tags that would reveal a mismatch.
void PutClip(std::string& out, const TJournalRecord& r) {
  out.push_back(static_cast<char>(r.Kind));
  for (int32_t s : r.ShortCuts) PutSigned(out, s);
  PutText(out, ContentForXml(r.Content));
  PutText(out, Utf8(r.FileName));
}

bool GetClip(TReader& in, TJournalRecord& r) {
  return in.Byte(r.Kind) && in.Signed(r.ShortCuts[0]) && in.Signed(r.ShortCuts[1]) && in.Signed(r.ShortCuts[2]) &&
         in.Text(r.Content) && in.Text(r.FileName);
}

void PutLean(std::string& out, const TLeanClip& clip) {
  out.push_back(static_cast<char>(clip.Kind));
  for (int32_t s : clip.ShortCuts) PutSigned(out, s);
  PutText(out, ContentForXml(clip.Content));
  PutText(out, Utf8(clip.FileName));
}

bool GetLean(TReader& in, TLeanClip& clip) {
  return in.Byte(clip.Kind) && in.Signed(clip.ShortCuts[0]) && in.Signed(clip.ShortCuts[1]) && in.Signed(clip.ShortCuts[2]) &&
         in.Text(clip.Content) && in.Text(clip.FileName);
}

// Repeats short writes until everything is out. On failure part of the bytes may already be in the
// file; AppendBytes cuts them off again.
bool WriteAll(int fd, const char* p, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // A write that takes nothing sets no errno, and trying again could loop forever, so it is
      // reported as a full disk.
      errno = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A file that does not exist counts as success, with missing set and bytes empty; any other
// failure to open or read returns false. Callers need the difference, since a missing file may be
// created while an unreadable one must be left alone.
bool ReadWhole(const QString& path, std::string& bytes, bool& missing) {
  missing = false;
  bytes.clear();
  const int fd = OpenOwnFile(path, O_RDONLY);
  if (fd < 0) {
    missing = errno == ENOENT;
    return missing;
  }
  struct stat st {};
  // The size only serves to reserve memory; the loop reads until end of file, so a wrong or failed
  // fstat does no harm.
  if (fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) bytes.append(chunk, static_cast<size_t>(n));
  ::close(fd);
  return n == 0;
}

void LogCut() {
  WriteLog(2, -24, QCoreApplication::translate("ClipJournal", "클립 저널의 끝이 손상되어 마지막 온전한 기록에서 잘라냈습니다."));
}

}  // namespace

uint64_t StoreHash64(const void* data, size_t size, uint64_t seed) {
  // MurmurHash64A's mixing, eight bytes at a time.
  constexpr uint64_t m = 0xc6a4a7935bd1e995ULL;
  constexpr int r = 47;
  uint64_t h = seed ^ (size * m);
  const auto* p = static_cast<const unsigned char*>(data);
  // End of the last whole group of eight: for 21 bytes that is 16, leaving a tail of five that is
  // mixed in separately.
  const unsigned char* const end = p + (size & ~size_t(7));
  for (; p != end; p += 8) {
    uint64_t k;
    std::memcpy(&k, p, 8);
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
  }
  uint64_t tail = 0;
  for (size_t i = 0; i < (size & 7); ++i) tail |= uint64_t(p[i]) << (8 * i);
  if (size & 7) {
    h ^= tail;
    h *= m;
  }
  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}

// An existing empty file yields Missing = false, which keeps it apart from MissingFileFingerprint
// although both have size 0.
TStoreFingerprint FingerprintOf(std::string_view bytes) { return {false, bytes.size(), StoreHash64(bytes.data(), bytes.size())}; }

TStoreFingerprint MissingFileFingerprint() { return {true, 0, 0}; }

TJournalRecord TJournalRecord::Add(const TLeanClip& clip) {
  TJournalRecord r;
  r.Op = TJournalOp::Add;
  r.Kind = clip.Kind;
  r.ShortCuts = clip.ShortCuts;
  r.Content = clip.Content;
  r.FileName = clip.FileName;
  return r;
}

TJournalRecord TJournalRecord::Capture(uint64_t index, const TLeanClip& clip) {
  TJournalRecord r = Add(clip);
  r.Op = TJournalOp::Capture;
  r.Index = index;
  return r;
}

TJournalRecord TJournalRecord::Move(uint64_t from, uint64_t to) {
  TJournalRecord r;
  r.Op = TJournalOp::Move;
  r.Index = from;
  r.To = to;
  return r;
}

// Turns positions in any order, repeats included, into ascending ranges that do not touch. 7, 3,
// 4, 4 is sorted to 3, 4, 7 and becomes (3, 2) and (7, 1). Encoding and applying both rely on that
// order.
TJournalRecord TJournalRecord::Delete(std::vector<uint64_t> positions) {
  TJournalRecord r;
  r.Op = TJournalOp::Delete;
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  for (uint64_t p : positions) {
    if (!r.Ranges.empty() && r.Ranges.back().first + r.Ranges.back().second == p)
      ++r.Ranges.back().second;
    else
      r.Ranges.emplace_back(p, 1);
  }
  return r;
}

TJournalRecord TJournalRecord::SetShortCuts(uint64_t index, const std::array<int32_t, 3>& shortCuts) {
  TJournalRecord r;
  r.Op = TJournalOp::ShortCuts;
  r.Index = index;
  r.ShortCuts = shortCuts;
  return r;
}

TJournalRecord TJournalRecord::Insert(std::vector<std::pair<uint64_t, TLeanClip>> clips) {
  TJournalRecord r;
  r.Op = TJournalOp::Insert;
  r.Inserted = std::move(clips);
  return r;
}

bool InsertFits(const TJournalRecord& r, uint64_t size) {
  // The k-th clip (from 0) lands where k clips came in before it: at most at
  // size + k.
  for (size_t k = 0; k < r.Inserted.size(); ++k) {
    const uint64_t p = r.Inserted[k].first;
    // Positions must rise strictly, which rules out duplicates; the encoder's gaps would wrap
    // around otherwise.
    if (k > 0 && p <= r.Inserted[k - 1].first) return false;
    // With two clips in the list, positions 2 and 3 fit, because the first insertion makes room
    // for the second; 3 alone does not.
    if (p > size + k) return false;
  }
  return true;
}

// Builds the payload first, since the length and the check in front of it depend on it. Each case
// must write its fields in the order DecodeJournalRecord reads them.
std::string EncodeJournalRecord(const TJournalRecord& r) {
  std::string payload;
  switch (r.Op) {
    case TJournalOp::Add:
      PutClip(payload, r);
      break;
    case TJournalOp::Capture:
      PutVar(payload, r.Index);
      PutClip(payload, r);
      break;
    case TJournalOp::Move:
      PutVar(payload, r.Index);
      PutVar(payload, r.To);
      break;
    case TJournalOp::Delete: {
      PutVar(payload, r.Ranges.size());
      // Ranges (3, 2) and (7, 1) are written as 3, 2 and then 2, 1: the second gap is 7 - 5.
      uint64_t from = 0;
      for (const auto& [first, count] : r.Ranges) {
        PutVar(payload, first - from);  // ascending: the gap since the last range
        PutVar(payload, count);
        from = first + count;
      }
      break;
    }
    case TJournalOp::ShortCuts:
      PutVar(payload, r.Index);
      for (int32_t s : r.ShortCuts) PutSigned(payload, s);
      break;
    case TJournalOp::Checkpoint:
      payload.push_back(r.Stored.Missing ? 1 : 0);
      PutU64(payload, r.Stored.Size);
      PutU64(payload, r.Stored.Hash);
      PutVar(payload, r.Covered);
      break;
    case TJournalOp::Insert: {
      PutVar(payload, r.Inserted.size());
      // Positions 2, 3, 7 are stored as gaps 2, 0, 3, as each clip must lie beyond the one before
      // it.
      uint64_t next = 0;  // the first position the next clip may take
      for (const auto& [position, clip] : r.Inserted) {
        PutVar(payload, position - next);
        PutLean(payload, clip);
        next = position + 1;
      }
      break;
    }
  }
  std::string out;
  out.reserve(kRecordHead + payload.size());
  PutU32(out, static_cast<uint32_t>(payload.size()));
  std::string checked(1, static_cast<char>(r.Op));
  checked += payload;
  // The check covers type and payload and takes the length as its seed, so damage to any of the
  // three shows up.
  PutU32(out, static_cast<uint32_t>(StoreHash64(checked.data(), checked.size(), payload.size())));
  out += checked;
  return out;
}

// Decodes one record from the front of bytes. Incomplete means that the bytes end before the
// record does, Damaged that its content is wrong. used is the full record size on Ok and 0
// otherwise; r may be half filled after a failure.
TRecordRead DecodeJournalRecord(std::string_view bytes, TJournalRecord& r, size_t& used) {
  used = 0;
  if (bytes.size() < kRecordHead) return TRecordRead::Incomplete;
  const uint32_t length = GetU32(bytes.data());
  if (length > kMaxPayload) return TRecordRead::Damaged;
  // The size test above keeps this subtraction from wrapping. With 25 bytes at hand and a length
  // of 20, only 16 remain after the head, so the record is incomplete.
  if (bytes.size() - kRecordHead < length) return TRecordRead::Incomplete;
  const uint32_t check = GetU32(bytes.data() + 4);
  if (check != static_cast<uint32_t>(StoreHash64(bytes.data() + 8, size_t(length) + 1, length))) return TRecordRead::Damaged;
  r = TJournalRecord();
  const auto op = static_cast<uint8_t>(bytes[8]);
  TReader in(bytes.substr(kRecordHead, length));
  bool ok = false;
  switch (op) {
    case uint8_t(TJournalOp::Add):
      ok = GetClip(in, r);
      break;
    case uint8_t(TJournalOp::Capture):
      ok = in.Var(r.Index) && GetClip(in, r);
      break;
    case uint8_t(TJournalOp::Move):
      ok = in.Var(r.Index) && in.Var(r.To);
      break;
    case uint8_t(TJournalOp::Delete): {
      uint64_t n = 0;
      // An entry takes at least one byte, so a count above the payload's length cannot be true.
      ok = in.Var(n) && n <= length;
      uint64_t from = 0;
      for (uint64_t i = 0; ok && i < n; ++i) {
        uint64_t gap = 0, count = 0;
        // Empty ranges are refused, and both sums are tested by subtraction before they are
        // formed, so first + count cannot wrap for code that uses the ranges later.
        ok = in.Var(gap) && in.Var(count) && count > 0 && gap <= UINT64_MAX - from && count <= UINT64_MAX - (from + gap);
        if (ok) {
          r.Ranges.emplace_back(from + gap, count);
          from += gap + count;
        }
      }
      break;
    }
    case uint8_t(TJournalOp::ShortCuts):
      ok = in.Var(r.Index) && in.Signed(r.ShortCuts[0]) && in.Signed(r.ShortCuts[1]) && in.Signed(r.ShortCuts[2]);
      break;
    case uint8_t(TJournalOp::Checkpoint): {
      uint8_t missing = 0;
      ok = in.Byte(missing) && missing <= 1 && in.U64(r.Stored.Size) && in.U64(r.Stored.Hash) && in.Var(r.Covered);
      r.Stored.Missing = missing == 1;
      break;
    }
    case uint8_t(TJournalOp::Insert): {
      uint64_t n = 0;
      ok = in.Var(n) && n <= length;
      uint64_t next = 0;
      for (uint64_t i = 0; ok && i < n; ++i) {
        uint64_t gap = 0;
        TLeanClip clip;
        // Strictly less, because next moves on to position + 1, which must still fit in 64 bits.
        ok = in.Var(gap) && gap < UINT64_MAX - next && GetLean(in, clip);
        if (ok) {
          r.Inserted.emplace_back(next + gap, std::move(clip));
          next += gap + 1;
        }
      }
      break;
    }
    default:
      return TRecordRead::Damaged;  // not a kind this version writes
  }
  if (!ok || !in.Done()) return TRecordRead::Damaged;
  r.Op = static_cast<TJournalOp>(op);
  used = kRecordHead + length;
  return TRecordRead::Ok;
}

// Applies one change in place and returns false, with the list unchanged, when its positions do
// not fit. nextId advances only for clips that are added or inserted. Branches that set a clip's
// fields finish with StoreClipFields.
bool ApplyJournalRecord(const TJournalRecord& r, std::vector<TLeanClip>& clips, uint64_t& nextId) {
  auto fill = [&](TLeanClip& clip) {
    clip.Kind = r.Kind;
    clip.ShortCuts = r.ShortCuts;
    clip.Content = r.Content;
    clip.FileName = r.FileName;
    StoreClipFields(clip);
  };
  switch (r.Op) {
    case TJournalOp::Add: {
      TLeanClip clip;
      clip.Id = nextId++;
      clip.Number = clips.empty() ? 0 : clips.back().Number + 1;
      fill(clip);
      clips.push_back(std::move(clip));
      return true;
    }
    case TJournalOp::Capture:
      if (r.Index >= clips.size()) return false;
      // Overwrites the fields a record carries; the clip keeps its Id, Number and place.
      fill(clips[r.Index]);
      return true;
    case TJournalOp::Move: {
      if (r.Index >= clips.size() || r.To >= clips.size()) return false;
      const auto from = clips.begin() + static_cast<ptrdiff_t>(r.Index);
      const auto to = clips.begin() + static_cast<ptrdiff_t>(r.To);
      // To is the position the clip has afterwards. In A B C D, moving 0 to 2 gives B C A D and
      // moving 2 to 0 gives C A B D. Equal positions rotate nothing.
      if (from < to)
        std::rotate(from, from + 1, to + 1);
      else
        std::rotate(to, from, from + 1);
      return true;
    }
    case TJournalOp::Delete: {
      // Ranges ascend, so checking the last one covers those before it. Comparing its count with
      // the room left avoids a sum that could overflow.
      if (!r.Ranges.empty() && (r.Ranges.back().first >= clips.size() || r.Ranges.back().second > clips.size() - r.Ranges.back().first))
        return false;
      // One pass: what stays slides down over what goes.
      size_t out = r.Ranges.empty() ? clips.size() : r.Ranges.front().first;
      // For eight clips A to H and ranges (3, 2) and (7, 1), out starts at 3, F and G slide to 3
      // and 4, and the list is cut to five: A B C F G.
      for (size_t i = 0; i < r.Ranges.size(); ++i) {
        const size_t keepFrom = r.Ranges[i].first + r.Ranges[i].second;
        const size_t keepTo = i + 1 < r.Ranges.size() ? r.Ranges[i + 1].first : clips.size();
        for (size_t k = keepFrom; k < keepTo; ++k) clips[out++] = std::move(clips[k]);
      }
      clips.resize(out);
      return true;
    }
    case TJournalOp::ShortCuts:
      if (r.Index >= clips.size()) return false;
      clips[r.Index].ShortCuts = r.ShortCuts;
      StoreClipFields(clips[r.Index]);
      return true;
    case TJournalOp::Checkpoint:
      return true;
    case TJournalOp::Insert: {
      if (!InsertFits(r, clips.size())) return false;
      uint32_t number = 0;
      // The highest number can sit anywhere, since a Move reorders clips without renumbering them.
      for (const TLeanClip& c : clips) number = std::max(number, c.Number + 1);
      for (const auto& [position, given] : r.Inserted) {
        TLeanClip clip;
        clip.Id = nextId++;
        clip.Number = number++;
        clip.Kind = given.Kind;
        clip.ShortCuts = given.ShortCuts;
        clip.Content = given.Content;
        clip.FileName = given.FileName;
        StoreClipFields(clip);
        // Positions refer to the finished list, so clips go in by ascending position and no later
        // insertion shifts an earlier one. X at 0 and Y at 2 in A B give X A B, then X A Y B.
        clips.insert(clips.begin() + static_cast<ptrdiff_t>(position), std::move(clip));
      }
      return true;
    }
  }
  return false;
}

// Decides which changes still have to be applied to the store file with the given fingerprint.
// Reading stops at the first record that is not whole, because without a trusted length there is
// no telling where the next one starts.
TJournalRead ReadJournalBytes(std::string_view bytes, const TStoreFingerprint& stored) {
  TJournalRead read;
  if (!ParseHeader(bytes, read.Base)) return read;
  read.Present = true;
  size_t at = kHeaderSize;
  std::vector<TJournalRecord> changes;
  // The last checkpoint naming the clipdata.xml found: how many changes it holds.
  bool checkpointed = false;
  uint64_t covered = 0;
  while (at < bytes.size()) {
    TJournalRecord r;
    size_t used = 0;
    if (DecodeJournalRecord(bytes.substr(at), r, used) != TRecordRead::Ok) break;
    at += used;
    if (r.Op == TJournalOp::Checkpoint) {
      // A checkpoint for some other store file is skipped, as is one claiming more changes than
      // were read before it. The last match wins.
      if (r.Stored == stored && r.Covered <= changes.size()) {
        checkpointed = true;
        covered = r.Covered;
      }
      continue;
    }
    changes.push_back(std::move(r));
  }
  read.WholeSize = at;
  read.Damaged = at < bytes.size();
  read.ChangesInFile = changes.size();
  // A matching base comes first and needs every change, whatever checkpoints are present: the
  // store file is still the one the journal was started on.
  if (read.Base == stored) {
    read.Applies = true;
    read.Changes = std::move(changes);
  } else if (checkpointed) {
    read.Applies = true;
    // If five changes were covered and a sixth came in while the store was being written, the
    // first five go and the sixth is left to replay.
    changes.erase(changes.begin(), changes.begin() + static_cast<ptrdiff_t>(covered));
    read.Changes = std::move(changes);
  }
  return read;
}

void SetJournalFault(std::function<bool(TJournalStep)> fault) { Fault() = std::move(fault); }

TClipJournal::TClipJournal(QString path) : FPath(std::move(path)) {}

TClipJournal::~TClipJournal() { Close(); }

// Keeps the folder with its slash. Without a slash lastIndexOf gives -1, left(0) is empty, and the
// journal is named relative to the working directory.
QString TClipJournal::PathBeside(const QString& clipDataFile) {
  const qsizetype slash = clipDataFile.lastIndexOf(QLatin1Char('/'));
  return clipDataFile.left(slash + 1) + QStringLiteral("clipdata.journal");
}

void TClipJournal::Remove() {
  Close();
  ::unlink(QFile::encodeName(FPath).constData());
  FSize = 0;
  FChanges = 0;
}

void TClipJournal::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

// Replaces the journal with a header and already encoded records, then opens it for appending. The
// descriptor is opened after Commit so that it refers to the new file. On failure the journal is
// left closed, and FBase, FSize and FChanges keep their old values.
bool TClipJournal::WriteFresh(const TStoreFingerprint& base, std::string_view records, uint64_t changes) {
  Close();
  TAtomicFile file;
  const std::string header = HeaderBytes(base);
  if (!file.Open(FPath) || !file.Write(header.data(), header.size()) || !file.Write(records.data(), records.size()) ||
      !file.Commit())
    return false;
  FFd = OpenOwnFile(FPath, O_WRONLY | O_APPEND);
  if (FFd < 0) return false;
  FBase = base;
  FSize = header.size() + records.size();
  FChanges = changes;
  return true;
}

// Reads the journal for the given store file and makes it ready for appending. ok tells whether
// that worked; apart from a failed read, the journal's contents are returned either way, so the
// caller can still replay them.
TJournalRead TClipJournal::Open(const TStoreFingerprint& stored, bool* ok) {
  Close();
  std::string bytes;
  bool missing = false;
  if (!ReadWhole(FPath, bytes, missing)) {
    // A journal that cannot be read is not written over either.
    if (ok) *ok = false;
    return {};
  }
  TJournalRead journal = ReadJournalBytes(bytes, stored);
  bool opened = false;
  if (journal.Applies && journal.Base == stored) {
    if (journal.Damaged) LogCut();
    FFd = OpenOwnFile(FPath, O_WRONLY | O_APPEND);
    opened = FFd >= 0;
    if (opened && journal.Damaged) {
      // Appends must follow the last whole record, or a later load would
      // stop at the damage before them.
      opened = Allowed(TJournalStep::Cut) && ftruncate(FFd, static_cast<off_t>(journal.WholeSize)) == 0 && fdatasync(FFd) == 0;
      if (!opened) Close();
    }
    if (opened) {
      FBase = stored;
      FSize = journal.WholeSize;
      FChanges = journal.ChangesInFile;
    }
  } else if (journal.Applies) {
    // A compaction ended after clipdata.xml was replaced: its journal is
    // finished now, keeping the changes after the checkpoint.
    if (journal.Damaged) LogCut();
    std::string records;
    // The covered changes are already gone from this list, so the new journal, based on the stored
    // file, holds just what that file lacks.
    for (const TJournalRecord& r : journal.Changes) records += EncodeJournalRecord(r);
    opened = WriteFresh(stored, records, journal.Changes.size());
  } else {
    // No journal, a damaged header, or one of another clipdata.xml (an
    // older version saved it since): nothing in it is for this file.
    if (!missing && !journal.Present) LogCut();
    opened = WriteFresh(stored, {}, 0);
  }
  if (ok) *ok = opened;
  return journal;
}

bool TClipJournal::AppendBytes(const std::string& bytes) {
  if (FFd < 0) {
    errno = EBADF;
    return false;
  }
  const bool written = Allowed(TJournalStep::AppendWrite) && WriteAll(FFd, bytes.data(), bytes.size());
  // fdatasync carries the new length too: the record is there after a power cut.
  const bool synced = written && Allowed(TJournalStep::AppendSync) && fdatasync(FFd) == 0;
  if (!synced) {
    // A record not known to be durable is taken back, so that nothing later
    // follows a half-written one.
    const int err = errno;
    // FSize still marks the end of the last synced record. The descriptor is in append mode, so
    // the next write lands there without a seek. If the cut fails the journal is closed, and later
    // appends fail with EBADF.
    if (ftruncate(FFd, static_cast<off_t>(FSize)) != 0) Close();
    errno = err;
    return false;
  }
  FSize += bytes.size();
  return true;
}

bool TClipJournal::Append(const TJournalRecord& record) {
  if (!AppendBytes(EncodeJournalRecord(record))) return false;
  // Checkpoints are not counted, matching ReadJournalBytes, where Covered is a number of changes
  // only.
  if (record.Op != TJournalOp::Checkpoint) ++FChanges;
  return true;
}

bool TClipJournal::AppendCheckpoint(const TStoreFingerprint& stored, const TPoint& point) {
  TJournalRecord r;
  r.Op = TJournalOp::Checkpoint;
  r.Stored = stored;
  r.Covered = point.Changes;
  return Append(r);
}

// Starts the journal anew on the stored file, keeping the changes recorded after point. Point's
// offset must fall on a record boundary, because decoding starts there.
bool TClipJournal::Restart(const TStoreFingerprint& stored, const TPoint& point) {
  if (FFd < 0 || point.Offset > FSize) return false;
  std::string tail(static_cast<size_t>(FSize - point.Offset), '\0');
  // A second descriptor is needed because FFd is open for writing only.
  const int fd = OpenOwnFile(FPath, O_RDONLY);
  if (fd < 0) return false;
  size_t got = 0;
  while (got < tail.size()) {
    const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, static_cast<off_t>(point.Offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != tail.size()) return false;
  // The changes after the point, without the checkpoints among them.
  std::string records;
  uint64_t changes = 0;
  for (size_t at = 0; at < tail.size();) {
    TJournalRecord r;
    size_t used = 0;
    // One undecodable record gives up the restart before anything is replaced, so no change is
    // dropped.
    if (DecodeJournalRecord(std::string_view(tail).substr(at), r, used) != TRecordRead::Ok) return false;
    if (r.Op != TJournalOp::Checkpoint) {
      // The record's bytes are copied as they stand, check included, so nothing is encoded again.
      records.append(tail, at, used);
      ++changes;
    }
    at += used;
  }
  const TStoreFingerprint oldBase = FBase;
  const uint64_t oldSize = FSize, oldChanges = FChanges;
  if (WriteFresh(stored, records, changes)) return true;
  // The old journal, checkpoint and all, still loads to the same list: go on with it.
  FFd = OpenOwnFile(FPath, O_WRONLY | O_APPEND);
  FBase = oldBase;
  FSize = oldSize;
  FChanges = oldChanges;
  return false;
}

// Prepares the new store under TAtomicFile without giving it its final name or touching the
// journal. The fingerprint is taken from the very bytes written, so it matches what a later load
// computes. Exceptions from building them become false.
bool TStoreCompaction::Write(const QString& xmlPath, const TLeanFrame& frame, const std::vector<TLeanClip>& clips) {
  FWritten = false;
  std::string bytes;
  try {
    bytes = WriteLeanStore(frame, clips);
  } catch (...) {
    return false;
  }
  FStored = FingerprintOf(bytes);
  FFile = std::make_unique<TAtomicFile>();
  if (!FFile->Open(xmlPath) || !FFile->Write(bytes.data(), bytes.size()) || !FFile->Flush()) {
    FFile.reset();
    return false;
  }
  FWritten = true;
  return true;
}

// Works once per successful Write: the flag is cleared and the file taken over before anything can
// fail.
bool TStoreCompaction::Finish(TClipJournal& journal) {
  if (!FWritten || !FFile) return false;
  FWritten = false;
  std::unique_ptr<TAtomicFile> file = std::move(FFile);
  // The checkpoint first: from the moment the new file has the name, the
  // journal says which of its changes that file holds.
  if (!journal.AppendCheckpoint(FStored, FPoint)) return false;
  // If this fails, the old store is still in place and matches the journal's base, and the
  // checkpoint names a file that is not there, so loading replays every change.
  if (!file->Rename()) return false;
  file->FlushFolder();
  // If the restart fails or never runs, the checkpoint already matches the renamed store, and
  // loading skips the covered changes.
  return journal.Restart(FStored, FPoint);
}

// The point is taken before the store is written, so a change recorded after it stays in the
// journal.
bool CompactStore(TClipJournal& journal, const QString& xmlPath, const TLeanFrame& frame, const std::vector<TLeanClip>& clips) {
  TStoreCompaction compaction;
  compaction.Begin(journal);
  return compaction.Write(xmlPath, frame, clips) && compaction.Finish(journal);
}

// Loads the store, then replays the journal beside it without altering either file. It returns
// early when the store cannot be read or parsed.
TLoadedStore LoadStoreWithJournal(const QString& xmlPath) {
  TLoadedStore loaded;
  std::string bytes;
  bool missing = false;
  if (!ReadWhole(xmlPath, bytes, missing)) return loaded;
  loaded.Store = ReadLeanStore(bytes, missing);
  if (!loaded.Store.Ok) return loaded;
  loaded.Stored = missing ? MissingFileFingerprint() : FingerprintOf(bytes);
  // Swapping with an empty string frees the memory, which clear() need not do, before the journal
  // is read.
  std::string().swap(bytes);
  // With ten clips loaded, the first one added by the journal gets Id 11.
  loaded.NextId = loaded.Store.Clips.size() + 1;
  std::string journal;
  bool noJournal = false;
  if (ReadWhole(TClipJournal::PathBeside(xmlPath), journal, noJournal) && !noJournal)
    loaded.Journal = ReadJournalBytes(journal, loaded.Stored);
  loaded.Replayed = true;
  if (!loaded.Store.CanStore) return loaded;  // nothing was ever added to it
  // A change that does not fit the list is passed over (the ones after it
  // are the user's later changes); the caller compacts such a store at once.
  for (const TJournalRecord& r : loaded.Journal.Changes)
    if (!ApplyJournalRecord(r, loaded.Store.Clips, loaded.NextId)) loaded.Replayed = false;
  return loaded;
}
