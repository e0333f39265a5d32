#pragma once
// What the running instance tells a client about its clips over D-Bus.
#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

// One clip of List(): D-Bus type (iss).
struct TListedClip {
  int Number = 0;  // as the list shows it, 1-based
  QString Type;    // "text" or "bitmap"
  QString Text;    // the clip's display text; empty for a bitmap
};
using TListedClips = QList<TListedClip>;

inline QDBusArgument& operator<<(QDBusArgument& out, const TListedClip& clip) {
  out.beginStructure();
  out << clip.Number << clip.Type << clip.Text;
  out.endStructure();
  return out;
}

inline const QDBusArgument& operator>>(const QDBusArgument& in, TListedClip& clip) {
  in.beginStructure();
  in >> clip.Number >> clip.Type >> clip.Text;
  in.endStructure();
  return in;
}

Q_DECLARE_METATYPE(TListedClip)

// Registers the types with QtDBus; call before the first use.
void RegisterRemoteTypes();

// The error names of the interface.
inline constexpr char kErrorNoSuchClip[] = "org.example.Pavlon.Error.NoSuchClip";
// PastePlain of a clip that holds no text (a picture).
inline constexpr char kErrorNoText[] = "org.example.Pavlon.Error.NoText";
// PastePlain could not put the text on the clipboard.
inline constexpr char kErrorFailed[] = "org.example.Pavlon.Error.Failed";
