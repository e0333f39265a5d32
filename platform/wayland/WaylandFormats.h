#pragma once
// Clipboard formats under Wayland are MIME names. The clipboard service and
// the content files speak of numbered formats, so each name gets a number
// for the life of the process. The numbers of X11's predefined atoms (1 to
// 68) keep their meaning, so that content files made under X11 restore under
// their names (STRING = 31 is "STRING"); every other name is numbered from
// FirstDynamic on, which no content file's predefined number can reach.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <cstdint>

#include "platform/ClipboardTargets.h"

class TWaylandFormatTable {
public:
  static constexpr uint32_t FirstDynamic = 0x10000;

  // The number of a MIME name, given one on first sight; 0 for an empty name.
  uint32_t Id(const QByteArray& name);
  // The MIME name of a number; empty when the number was never given.
  QByteArray Name(uint32_t id) const;
  // What the clipboard service reports as the format's name: empty for the
  // predefined numbers (as under X11), the MIME name otherwise.
  QByteArray ReportedName(uint32_t id) const;
  static bool IsPredefined(uint32_t id) { return id >= 1 && id <= 68; }

private:
  QHash<QByteArray, uint32_t> FIds;
  QList<QByteArray> FNames;  // index id - FirstDynamic
};

// The names under which a saved set is offered on Wayland: each format under
// its own name, plus the Wayland text type for X11's UTF8_STRING (or STRING)
// when the set lacks one, so Wayland programs can paste text copied under X11.
struct TOffer {
  QByteArray Mime;
  int Source;  // index into the saved set
  TTextEncoding Encoding = TTextEncoding::Same;
};
QList<TOffer> OffersOf(const QList<QByteArray>& names);
