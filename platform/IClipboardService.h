#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// One offered format as one reading of the clipboard found it.
struct TClipboardItem {
  uint32_t Format = 0;
  QByteArray Name;                 // as GetFormatName gives it
  std::optional<QByteArray> Data;  // none: not a byte block, refused, or not asked for
  uint32_t Type = 0;               // the reply's type (0 when the platform has none)
  uint8_t Unit = 8;                // the reply's format: 8, 16 or 32 bits per item
  // Offered only: a block made when first asked for (a picture encoded again
  // from the PNG it was stored as), in place of Data; an empty result
  // refuses the request.
  std::function<QByteArray()> Make;
};

// The whole clipboard as one reading found it: each offered format asked for
// once, in the order of the offer.
struct TClipboardSnapshot {
  std::vector<TClipboardItem> Items;
  // False when it could not be read whole: the owner stopped answering or
  // went away, the reading ran past its deadline or its size cap, or it was
  // cancelled. Nothing of an incomplete reading is stored.
  bool Complete = true;
  // Not read whole because it holds more than ClipboardReadCap().
  bool TooLarge = false;
  const TClipboardItem* Find(uint32_t format) const {
    for (const auto& item : Items)
      if (item.Format == format) return &item;
    return nullptr;
  }
};

// Formats up to this number are numbered the same by every running system
// (X11's predefined atoms, STRING = 31 and so on).
inline constexpr uint32_t kLastPredefinedFormat = 68;

// How an owner labelled the data of a format: the type of its reply (a format
// number as RegisterFormat gives it; 0: unknown, the platform's default) and
// the size of its items in bits (8, 16 or 32).
struct TDataType {
  uint32_t Type = 0;
  uint8_t Unit = 8;
  bool operator==(const TDataType&) const = default;
};

// The clipboard as numbered formats holding byte blocks. On X11 a format id is
// the CLIPBOARD target's atom and its name the atom's name (empty for the
// predefined atoms).
class IClipboardService {
public:
  virtual ~IClipboardService() = default;

  // Change notification: the handler runs on the GUI thread, from the event
  // loop, once per change of the clipboard's owner (our own restores
  // included). Nothing is reported for the moment of joining itself.
  virtual void SetChangeHandler(std::function<void()> handler) = 0;
  // The display server's time (ms) of the change that the handler is told of
  // now; 0 when the platform has none.
  virtual uint32_t ChangeTime() const { return 0; }
  virtual bool StartMonitoring() = 0;
  virtual void StopMonitoring() = 0;

  // Format names and numbers.
  virtual QByteArray GetFormatName(uint32_t format) = 0;
  virtual uint32_t RegisterFormat(const QByteArray& name) = 0;
  // The numbers of many names at once, in their order (0 where a name has
  // none): a platform that asks a server asks for all of them in one go.
  virtual std::vector<uint32_t> RegisterFormats(const std::vector<QByteArray>& names) {
    std::vector<uint32_t> out;
    out.reserve(names.size());
    for (const QByteArray& name : names) out.push_back(RegisterFormat(name));
    return out;
  }

  // Reads the whole clipboard once, without making the GUI thread wait for
  // its owner, and hands the result to done on the GUI thread (later, or at
  // once when the platform has it at hand). Starting another reading or
  // CancelRead drops the one under way: its done never runs.
  virtual void ReadAsync(std::function<void(TClipboardSnapshot)> done) = 0;
  virtual void CancelRead() {}

  // Publishes the snapshot's items that hold bytes (or make them) as the new
  // clipboard and serves them until someone else takes it: each with its
  // reply type and format where the item names one (Type 0: the platform's
  // default labelling). The set served before goes at once. False when the
  // new set could not be published.
  virtual bool Offer(const TClipboardSnapshot& snapshot) = 0;

  // The PRIMARY selection, for programs that copy on selection and paste
  // from there. Puts every data format that PRIMARY offers onto the
  // CLIPBOARD, byte for byte; false when nothing is selected or it could not
  // be read or published. A platform that reads off the GUI thread answers
  // true once the reading started, and publishes when it ends.
  virtual bool CopyPrimaryToClipboard() { return false; }
  // Offers the set published on the CLIPBOARD as PRIMARY as well, until
  // another program takes either; false when there is none.
  virtual bool ServeAlsoAsPrimary() { return false; }
};

class TNullClipboardService : public IClipboardService {
public:
  void SetChangeHandler(std::function<void()>) override {}
  bool StartMonitoring() override { return false; }
  void StopMonitoring() override {}
  QByteArray GetFormatName(uint32_t) override { return {}; }
  uint32_t RegisterFormat(const QByteArray&) override { return 0; }
  void ReadAsync(std::function<void(TClipboardSnapshot)> done) override {
    if (done) done(TClipboardSnapshot{{}, false});
  }
  bool Offer(const TClipboardSnapshot&) override { return false; }
};
