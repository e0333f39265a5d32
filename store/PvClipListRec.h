#pragma once
// One clip as the program keeps it in memory: the clip history holds it, the
// store describes it in clipdata.xml, and its clipboard data live in FileName.
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <pugixml.hpp>

struct TPvClipListRec {
  uint8_t ClipType = 0;               // 0 text or file list, 1 bitmap
  QString Content;                    // display text
  QString FileName;                   // content file, no extension; thumbnail is FileName + ".bmp"
  std::unique_ptr<QImage> Bitmap;     // thumbnail of a bitmap clip, owned
  uint64_t ThumbnailTicket = 0;       // the thumbnail being made for it; 0 none
  std::array<int32_t, 3> ShortCuts{}; // 0 Copy, 1 Cut, 2 Paste; 0 none
  uint64_t Id = 0;                    // the history's id; 0 outside a history
  uint32_t ClipIndex = 0;             // its hotkeys are registered under it; fixed for its life
  pugi::xml_node XmlNode;             // the clip's data element, empty until read or written
  QString Origin;                     // the machine a synced clip came from; empty for clips made here
  bool Stored = false;                // the history's store holds an entry for it
};
