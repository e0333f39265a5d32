#pragma once
// The clip list as the store needs it, without a parsed document: per clip
// its number, shortcuts, display text, file name, kind and id; and the bytes
// of clipdata.xml around the clips. The writer gives exactly the bytes a
// whole save of the loaded document gives (same encoding, same markup), so
// a file written from here loads anywhere clipdata.xml loads.
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TLeanClip {
  uint64_t Id = 0;
  uint32_t Number = 0;                // the clip index of its row
  std::array<int32_t, 3> ShortCuts{}; // Copy, Cut, Paste; 0 none
  uint8_t Kind = 0;                   // 0 text or file list, 1 bitmap
  bool ContentBad = false;            // its Content element holds something other than text
  QString Content;                    // display text
  QString FileName;                   // as stored (a path in the data folder, no extension)
  // The element as printed (UTF-8), for an element the writer would not
  // write the same from the fields above (a hand-edited file: other
  // attributes, a comment, text instead of CDATA). Null for the usual one.
  std::shared_ptr<const std::string> Verbatim;
};

// clipdata.xml without its clips: the bytes before the first clip and after
// the last, already in the file's encoding.
struct TLeanFrame {
  std::string Encoding;  // iconv name the clips are written in
  std::string Head;
  std::string Tail;
  std::string Empty;  // the whole file when it holds no clip (an empty element prints shorter)
};

struct TLeanStore {
  bool Ok = false;        // parsed, and a save can write it
  bool CanStore = false;  // it has a clip element, so clips can be added
  TLeanFrame Frame;
  std::vector<TLeanClip> Clips;
  // What the load dropped, as a load of the whole document drops it: clips
  // nested too deep, and markup no save could write so that it reads back.
  size_t DroppedDeep = 0;
  size_t DroppedMarkup = 0;
};

// The store of bytes, a whole clipdata.xml (missing: the store starts empty,
// as from no file). Ids are 1, 2, ... and numbers 0, 1, ... in stored order.
// Never throws; what does not load has Ok false.
TLeanStore ReadLeanStore(std::string_view bytes, bool missing = false);
// The same from the file; a missing file is the empty store.
TLeanStore ReadLeanStoreFile(const QString& fileName);

// The file's bytes for frame and clips. Throws std::exception when a clip
// cannot be written in the frame's encoding (only a verbatim element can
// hold such markup).
std::string WriteLeanStore(const TLeanFrame& frame, const std::vector<TLeanClip>& clips);

// What a write of the clip's fields into its element does (the attributes
// set in place, the Content element replaced): a verbatim element keeps
// what else it holds; the usual one stays the usual one. False when the
// clip's stored node cannot hold them (not an element): nothing changes in
// the file then, as a write into it fails.
bool StoreClipFields(TLeanClip& clip);

