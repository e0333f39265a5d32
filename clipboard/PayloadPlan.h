#pragma once
// How the items of a content file are kept: identical data once, large data
// compressed where it pays, lossless copies of the clip's PNG as the PNG
// encoded again; and the data of each item when the file is read back.
#include <QByteArray>
#include <memory>
#include <optional>
#include <vector>

#include "clipboard/ContentFile.h"

struct TPlanItem {
  QByteArray Name;  // the target's name
  QByteArray Data;
};

// One stored form per item, in the same order. Thread-safe: it runs off the
// GUI thread (decoding and compressing take a while for a large picture).
std::vector<TStoredPayload> PlanPayloads(const std::vector<TPlanItem>& items);

// A picture kept as its PNG, encoded again when first asked for; once made,
// every copy of it serves the same bytes.
class TDeferredPicture {
public:
  TDeferredPicture(QByteArray png, QByteArray encoding) : FPng(std::move(png)), FEncoding(std::move(encoding)) {}
  // Empty when the PNG does not decode or the encoder is not installed.
  QByteArray Make();

private:
  QByteArray FPng, FEncoding;
  bool FTried = false;
  QByteArray FMade;
};

// One item as read back: its data, or the picture that makes them.
struct TResolvedItem {
  std::optional<QByteArray> Data;
  std::shared_ptr<TDeferredPicture> Picture;
};

// The data of every item, in file order, pictures left to be made when asked
// for. Throws TContentError when an item is damaged: a frame that does not
// decode to its size, a reference to an item that is not there, a picture
// whose PNG names no size.
std::vector<TResolvedItem> ResolveItems(const std::vector<TStoredPayload>& payloads);
// The same with every picture made now; nullopt for one that cannot be made
// (the PNG does not decode, the encoder is not installed here).
std::vector<std::optional<QByteArray>> ResolvePayloads(const std::vector<TStoredPayload>& payloads);

// One item of a content file's list: its format and name and how its data
// are kept. Offset and Size are where the stored bytes lie in the file (the
// data themselves for Bytes, the frame for Zstd; -1 and 0 for the others);
// Stored.Bytes holds them only when the list was read with its data.
struct TContentEntry {
  uint32_t Format = 0;
  QByteArray Name;
  TStoredPayload Stored;
  qint64 Offset = -1;
  qint64 Size = 0;
};

// The list of a content file (0x01 or 0x02 at its start), checked as the
// restore checks it: every size inside the file, the end of the list at the
// end of the file, every reference to an item that can stand for it. Without
// data the stored bytes are stepped over, not read. The data inside a frame
// or a PNG are not looked at here. Throws TContentError.
std::vector<TContentEntry> ReadContentList(QIODevice& file, bool withData);

// What becomes of a picture made from the PNG of the file.
enum class TDerivedPictures {
  Deferred,  // left to be made when asked for (TContentItem::Picture)
  Made,      // made now; one that cannot be made has no data
  Skipped,   // neither data nor picture: for readers that want none
};

struct TContentItem {
  uint32_t Format = 0;
  QByteArray Name;
  std::optional<QByteArray> Data;
  std::shared_ptr<TDeferredPicture> Picture;
};

// Every item of the file in file order with its data: copies followed,
// frames decompressed (to the size they name). Throws TContentError for
// what the restore refuses: a damaged file gives nothing.
std::vector<TContentItem> ReadContentItems(QIODevice& file, TDerivedPictures pictures);

// The data of one item of a list read without its data: a copy read from
// the item it copies, a frame decompressed, a picture made from its PNG
// (nullopt when it cannot be made, or when makePicture is false). Stored
// bytes are read up to limit; a frame is decompressed whole and then cut.
// Throws TContentError when the data are damaged or cannot be read.
std::optional<QByteArray> ReadEntryData(QIODevice& file, const std::vector<TContentEntry>& entries, size_t index,
                                        qint64 limit, bool makePicture);
