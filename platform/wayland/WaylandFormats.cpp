/*
 * Turns clipboard type names into numbers and back, and lists the names a saved set is offered
 * under. A name is sought among the predefined atoms, then among those met before, and otherwise
 * gets the next number. Names are only ever added, so a number stays valid as long as its table.
 */
#include "platform/wayland/WaylandFormats.h"

#include "platform/ClipboardTargets.h"

namespace {

// X11's predefined atoms, by number.
const char* const Predefined[] = {
    "PRIMARY", "SECONDARY", "ARC", "ATOM", "BITMAP", "CARDINAL", "COLORMAP", "CURSOR",
    "CUT_BUFFER0", "CUT_BUFFER1", "CUT_BUFFER2", "CUT_BUFFER3", "CUT_BUFFER4", "CUT_BUFFER5",
    "CUT_BUFFER6", "CUT_BUFFER7", "DRAWABLE", "FONT", "INTEGER", "PIXMAP", "POINT", "RECTANGLE",
    "RESOURCE_MANAGER", "RGB_COLOR_MAP", "RGB_BEST_MAP", "RGB_BLUE_MAP", "RGB_DEFAULT_MAP",
    "RGB_GRAY_MAP", "RGB_GREEN_MAP", "RGB_RED_MAP", "STRING", "VISUALID", "WINDOW", "WM_COMMAND",
    "WM_HINTS", "WM_CLIENT_MACHINE", "WM_ICON_NAME", "WM_ICON_SIZE", "WM_NAME", "WM_NORMAL_HINTS",
    "WM_SIZE_HINTS", "WM_ZOOM_HINTS", "MIN_SPACE", "NORM_SPACE", "MAX_SPACE", "END_SPACE",
    "SUPERSCRIPT_X", "SUPERSCRIPT_Y", "SUBSCRIPT_X", "SUBSCRIPT_Y", "UNDERLINE_POSITION",
    "UNDERLINE_THICKNESS", "STRIKEOUT_ASCENT", "STRIKEOUT_DESCENT", "ITALIC_ANGLE", "X_HEIGHT",
    "QUAD_WIDTH", "WEIGHT", "POINT_SIZE", "RESOLUTION", "COPYRIGHT", "NOTICE", "FONT_NAME",
    "FAMILY_NAME", "FULL_NAME", "CAP_HEIGHT", "WM_CLASS", "WM_TRANSIENT_FOR"};
// Catches a lost or extra entry, but not two swapped ones, which would silently change their
// numbers.
static_assert(sizeof(Predefined) / sizeof(Predefined[0]) == 68);

}  // namespace

uint32_t TWaylandFormatTable::Id(const QByteArray& name) {
  if (name.isEmpty()) return 0;
  for (uint32_t i = 1; i <= 68; ++i)
    if (name == Predefined[i - 1]) return i;
  auto it = FIds.constFind(name);
  if (it != FIds.constEnd()) return *it;
  // Taken before the append, so the size is the new name's index: the third new name gets 0x10002.
  const uint32_t id = FirstDynamic + static_cast<uint32_t>(FNames.size());
  FNames.append(name);
  FIds.insert(name, id);
  return id;
}

QByteArray TWaylandFormatTable::Name(uint32_t id) const {
  if (IsPredefined(id)) return QByteArray(Predefined[id - 1]);
  // Covers 0, the gap from 69 to 0xFFFF and numbers not yet given out.
  if (id < FirstDynamic || id - FirstDynamic >= static_cast<uint32_t>(FNames.size())) return {};
  return FNames[static_cast<qsizetype>(id - FirstDynamic)];
}

QByteArray TWaylandFormatTable::ReportedName(uint32_t id) const {
  return IsPredefined(id) ? QByteArray() : Name(id);
}

QList<TOffer> OffersOf(const QList<QByteArray>& names) {
  QList<TOffer> offers;
  // Source indexes names, so callers must keep their data in the same order.
  for (const TRestoreTarget& t : RestoreTargets(TSessionType::Wayland, names)) offers.append({t.Name, t.Source, t.Encoding});
  return offers;
}
