// Thumbnails lost with an earlier run, made again from the content files.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "clipboard/ContentPicture.h"
#include "clipboard/umgrClipboard.h"
#include "cliplist/ClipHistory.h"
#include "platform/posix/OwnFile.h"
#include "store/DataFolderGuard.h"

namespace {
// A picture the content file keeps compressed or as its PNG, read out
// already: the worker reads it from a file in memory as it reads any other.
int PictureInMemory(const QByteArray& data) {
  const int fd = ::memfd_create("pavlon-picture", MFD_CLOEXEC);
  if (fd < 0) return -1;
  qint64 done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += n;
  }
  return fd;
}
}  // namespace

void TClipHistory::MakeMissingThumbnails() {
  for (const auto& owned : FClips) {
    TPvClipListRec& clip = *owned;
    if (clip.ClipType != 1 || clip.ThumbnailTicket != 0) continue;
    const QString thumbnail = clip.FileName + QStringLiteral(".bmp");
    if (QFileInfo(thumbnail).isFile() || !IsInsideDataFolder(thumbnail) || !IsInsideDataFolder(clip.FileName)) continue;
    QFile file(clip.FileName);
    if (!OpenOwnFile(file)) continue;
    const std::optional<TContentPicture> picture = FindContentPicture(file);
    if (!picture) continue;
    const int fd = picture->Data ? PictureInMemory(*picture->Data) : OpenOwnFile(clip.FileName, O_RDONLY);
    if (fd < 0) continue;
    TPendingThumbnail pending;
    pending.Source = picture->Data ? TPictureSource(fd, 0, picture->Data->size())
                                   : TPictureSource(fd, picture->Offset, picture->Size);
    pending.Ticket = clip.ThumbnailTicket = GetClipboardManager()->NewThumbnailTicket();
    const TClipId id = clip.Id;
    QPointer<TClipHistory> self(this);
    GetClipboardManager()->MakeThumbnailLater(std::move(pending), [self, id](uint64_t ticket, TMadeThumbnail made) {
      if (self) self->ThumbnailMade(id, ticket, made);
    });
  }
}
