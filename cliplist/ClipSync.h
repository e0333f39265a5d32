#pragma once
// Keeps the clip history in step with the sync folder. Every clip stored
// here is published once it is durable (its content file as a payload, then
// an event in this machine's log); what other machines published is read
// when the folder changes (a watcher, and a rescan every few seconds for
// what a watcher misses) and taken into the history as a capture would take
// it, at the list's end. All reading and writing of the folder runs on a
// thread of its own; the history is only touched on the GUI thread.
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "cliplist/ClipHistory.h"
#include "store/SyncLinks.h"
#include "store/SyncModel.h"

class QThread;
class TSyncWorker;

// Where a moved clip goes: between the clips next to it here (none: the
// front, or the end). Made a position when it is published, from the
// places every machine agrees on then.
struct TMoveAnchor {
  std::optional<TSyncClipKey> Before, After;
};

// What the thread found: the list every machine agrees on, and the bytes
// of clips this machine does not have yet.
struct TSyncView {
  uint64_t PublishedUpTo = 0;  // the last publish job the list includes
  std::vector<TSyncClip> Clips;
  std::vector<TSyncClipKey> Deleted;
  std::map<TSyncDeviceId, QString> Names;
  std::map<TSyncClipKey, QByteArray> Payloads;  // checked content files
  std::vector<QString> Problems;
  uint64_t LastOwnNumber = 0;  // the highest clip number in this machine's log
  uint64_t Run = 0;            // which start of sync made it
};

class TClipSync : public QObject {
  Q_OBJECT
public:
  // dataFolder: where "sync-device" and "sync-clips" are kept.
  TClipSync(TClipHistory& history, QString dataFolder, QObject* parent = nullptr);
  ~TClipSync() override;

  // Starts syncing with folder (a full path), or stops with an empty one.
  // Clips made before are published when it starts.
  void SetFolder(const QString& folder);
  const QString& Folder() const { return FFolder; }

  // The machine a clip came from, for its tooltip; empty for clips made here.
  QString OriginOf(TClipId id) const;

  // How long the thread waits after a change in the folder before it reads.
  static constexpr int kSettleMs = 30;
  // The rescan for changes a watcher does not report.
  static constexpr int kRescanMs = 3000;
  // Arriving clips taken in before the GUI thread answers again.
  static constexpr int kImportsPerTurn = 50;

signals:
  // Something to tell the user once (shortcuts that stayed local).
  void Notice(const QString& text);
  // The history took in what the folder said (for tests and benchmarks).
  void Applied(int imported, int deleted);

private:
  friend class TSyncWorker;
  struct TLinked {
    TClipId Id = 0;
    TSyncLink Link;                    // ShortCuts: as the folder last had them
    std::array<int32_t, 3> Local{};    // the clip's own, as last published or taken in
  };
  void Stop();
  void Apply(const std::shared_ptr<TSyncView>& view);
  void PublishAll();
  void PublishEvents(std::vector<TSyncEvent> events, std::vector<QString> contentFiles,
                     std::vector<TMoveAnchor> anchors = {});
  void ClipCaptured(TClipId id);
  void ClipsRemoving(const QList<TClipId>& ids);
  void ClipsRestored(const QList<TClipId>& ids);
  TMoveAnchor AnchorAt(int position) const;
  void Imported(const TSyncClipKey& key, const TSyncVersion& version, const std::array<int32_t, 3>& wanted, TClipId id);
  void TellKept();
  void ClipMoved(TClipId id, int to);
  void ClipChanged(TClipId id);
  TSyncEvent AddEventOf(const TPvClipListRec& clip, const TSyncClipKey& key) const;
  TLinked* LinkOf(TClipId id);
  TLinked* LinkOf(const TSyncClipKey& key);
  void Link(TClipId id, const TSyncLink& link);
  void Unlink(TClipId id);
  void SaveLinks();
  int ApplyShortCuts(TPvClipListRec& clip, TLinked& l, const std::array<int32_t, 3>& wanted, QStringList* kept);

  TClipHistory& FHistory;
  QString FDataFolder;
  QString FFolder;
  TSyncDeviceId FSelf;
  QThread* FThread = nullptr;
  TSyncWorker* FWorker = nullptr;
  bool FApplying = false;   // the history's signals are our own doing
  bool FLoaded = false;     // links read and matched to the history
  uint64_t FLastJob = 0;
  uint64_t FRun = 0;  // each start of sync; lists of an earlier one are dropped
  uint64_t FLastNumber = 0;  // of this machine's clips
  std::map<TClipId, TLinked> FLinks;
  std::map<TSyncClipKey, TClipId> FByKey;
  std::set<TSyncClipKey> FGone;  // deleted here: never taken in again
  std::map<TSyncClipKey, QByteArray> FPositions;  // as of the last list
  std::map<TSyncDeviceId, QString> FNames;
  std::vector<TSyncLink> FUnmatched;  // links whose clip was not found at start
  std::map<TSyncClipKey, QByteArray> FPayloads;  // arrived, not yet taken in
  std::shared_ptr<TSyncView> FLatest;            // the newest list, for a share still to come
  std::set<TSyncClipKey> FIncoming;              // arriving clips whose capture has not ended
  QStringList FKept;                             // shortcuts kept here, not told yet
};
