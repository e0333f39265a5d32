/*
 * Registers the single clip as well as the list, whose elements QtDBus must also be able to
 * marshal.
 */
#include "app/RemoteTypes.h"

#include <QDBusMetaType>

void RegisterRemoteTypes() {
  qDBusRegisterMetaType<TListedClip>();
  qDBusRegisterMetaType<TListedClips>();
}
