#include "app/RemoteCommands.h"

#include "app/ufrmMain.h"
#include "clipboard/umgrGlobalHotKey.h"
#include "cliplist/ClipListModel.h"
#include "cliplist/ufmeMainVST.h"

QString TRemoteCommands::TypeName(int clipType) {
  switch (clipType) {
    case 0: return QStringLiteral("text");
    case 1: return QStringLiteral("bitmap");
    default: return QStringLiteral("other");
  }
}

TListedClips TRemoteCommands::List() const {
  TListedClips clips;
  const TfmeMainVST* list = FWindow->fmeMainVST;
  clips.reserve(list->RowCount());
  for (int p = 0; p < list->RowCount(); ++p) {
    const TClipRow* row = list->Row(p);
    TListedClip clip;
    clip.Number = p + 1;
    clip.Type = TypeName(row->Entry.ClipType);
    if (row->Entry.ClipType == 0) clip.Text = row->Entry.Content;
    clips.push_back(clip);
  }
  return clips;
}

bool TRemoteCommands::RunClipAction(int number, int action, QString& error) {
  const TClipRow* row = number >= 1 ? FWindow->fmeMainVST->Row(number - 1) : nullptr;
  if (!row) {
    error = QStringLiteral("there is no clip %1 (the list has %2)").arg(number).arg(FWindow->fmeMainVST->RowCount());
    return false;
  }
  // Exactly what the clip's own shortcut does, whether it has one or not.
  FWindow->WMHotKey(MakeHotKeyId(static_cast<int>(row->ClipIndex), action));
  return true;
}

void TRemoteCommands::Show() { FWindow->popVisibleClick(); }
