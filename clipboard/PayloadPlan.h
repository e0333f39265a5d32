#pragma once
// How the items of a content file are kept: identical data once, large data
// compressed where it pays, lossless copies of the clip's PNG as the PNG
// encoded again; and the data of each item when the file is read back.
#include <QByteArray>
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

// The data of every item, in file order; nullopt for a picture whose encoder
// is not installed here (its target is left out). Throws TContentError when
// an item is damaged: a frame that does not decode to its size, a reference
// to an item that is not there, a PNG that does not decode.
std::vector<std::optional<QByteArray>> ResolvePayloads(const std::vector<TStoredPayload>& payloads);
