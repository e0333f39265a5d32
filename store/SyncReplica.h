#pragma once
// This machine's view of the sync folder: reads what is new in every
// device's log into the model, and publishes this device's events. No
// threads and no timers of its own: the owner calls Scan when the folder
// may have changed and runs both off the GUI thread.
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "store/SyncClock.h"
#include "store/SyncFolder.h"
#include "store/SyncModel.h"

class TSyncReplica {
public:
  // now: the wall clock in milliseconds (tests pass their own).
  explicit TSyncReplica(TSyncFolder folder, std::function<uint64_t()> now = {});

  const TSyncFolder& Folder() const { return FFolder; }
  const TSyncModel& Model() const { return FModel; }
  const TSyncDeviceId& Self() const { return FFolder.Self(); }

  // Reads the new part of every log (this device's too: at start it gives
  // the clips published before). True when the list changed.
  bool Scan();

  // A key for a new clip of this device, never given before: above every
  // number in this device's log and above floor (numbers kept elsewhere).
  TSyncClipKey NewClipKey(uint64_t floor = 0);
  uint64_t LastNumber() const { return FLastNumber; }
  // Stamps the events in order (a Move without a position goes to the end:
  // the position of its stamp), appends them to this device's log in one
  // write, durable on return, and takes them into the model. False leaves
  // the log and the model as they were.
  bool Publish(std::vector<TSyncEvent> events, QString* error = nullptr);

  // What was wrong with files of the folder since the last call, each
  // file and fault once: "<device>/<file>: <what>".
  std::vector<QString> TakeProblems();
  // Adds a fault of a file found elsewhere (a payload), once per file and fault.
  void Problem(const QString& file, const QString& what);

private:
  TSyncFolder FFolder;
  TSyncClock FClock;
  TSyncModel FModel;
  std::map<TSyncDeviceId, qint64> FOffsets;  // where each log's next read starts
  uint64_t FLastNumber = 0;
  std::map<QString, QString> FReported;  // file -> fault last reported
  std::vector<QString> FProblems;
};
