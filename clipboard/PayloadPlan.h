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
