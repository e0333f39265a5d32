/*
 * Turns stored pictures into thumbnails, either directly for a caller or one after another on a
 * background thread. Both entry points wrap the bytes in a QIODevice and share ThumbnailOf, which
 * decodes, scales and encodes. Make queues a source with its callback; the worker thread takes the
 * oldest job, decodes without holding the mutex, and posts the result to the thread that created
 * the worker. The mutex guards the queue and the stop flag, while a separate atomic flag reaches
 * into a decoding under way.
 */
#include "clipboard/ThumbnailWorker.h"

#include <errno.h>
#include <unistd.h>

#include <QBuffer>
#include <QIODevice>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "clipboard/Thumbnail.h"
#include "store/umgrXML.h"

TPictureSource::~TPictureSource() {
  if (FFd >= 0) ::close(FFd);
}

TPictureSource& TPictureSource::operator=(TPictureSource&& other) noexcept {
  if (this != &other) {
    if (FFd >= 0) ::close(FFd);
    // Leaving -1 behind keeps the moved-from source from closing the descriptor its new owner now
    // holds.
    FFd = std::exchange(other.FFd, -1);
    FOffset = other.FOffset;
    FSize = other.FSize;
  }
  return *this;
}

namespace {
// A read-only window of a file, read with pread: the decoder streams the
// picture from the page cache instead of holding a copy of it.
// A set cancel flag makes every further read fail, which ends the decoding.
class TFileWindow : public QIODevice {
public:
  TFileWindow(int fd, qint64 offset, qint64 size, const std::atomic<bool>* cancel)
      : FFd(fd), FOffset(offset), FSize(size), FCancel(cancel) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return FSize; }
  bool seek(qint64 pos) override {
    if (pos < 0 || pos > FSize) return false;
    FPos = pos;
    return QIODevice::seek(pos);
  }

protected:
  qint64 readData(char* data, qint64 maxSize) override {
    if (FCancel && FCancel->load()) return -1;
    // Reads stop at the window's end, not the file's: with FSize 10 and FPos 8, a request for 4
    // bytes gets 2.
    const qint64 want = std::min(maxSize, FSize - FPos);
    qint64 done = 0;
    while (done < want) {
      // pread takes an explicit offset, so the descriptor's own position is neither used nor
      // moved. It may return fewer bytes than asked, hence the loop.
      const ssize_t n = ::pread(FFd, data + done, size_t(want - done), off_t(FOffset + FPos + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    if (done == 0 && want > 0) return -1;
    FPos += done;
    return done;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  // Borrowed: the TPictureSource it came from must outlive the window.
  int FFd;
  qint64 FOffset, FSize, FPos = 0;
  const std::atomic<bool>* FCancel;
};

TMadeThumbnail ThumbnailOf(QIODevice& device, qint64 size) {
  TMadeThumbnail made;
  bool tooLarge = false;
  QImage image = DecodeImageBounded(device, size, &tooLarge);
  if (tooLarge) {
    // Saved whole in the content file all the same; the list shows the
    // placeholder that stands for a thumbnail it cannot show.
    made.Image = PlaceholderThumbnail();
    made.Bmp = EncodeBmp32(made.Image, made.Image.width(), made.Image.height());
    made.Ok = true;
    return made;
  }
  int w = 0, h = 0;
  if (image.isNull() || !ThumbnailSize(image.width(), image.height(), w, h)) return made;
  made.Image = std::move(image);
  MakeThumbnail(made.Image, w, h);
  // A 1 x 1000 picture scales to height 100 and width 1 * 100 / 1000 = 0, giving a null image, so
  // the computed size is passed on. Otherwise the image's own size is used, which still matches if
  // the resampling failed and left it unscaled.
  const int tw = made.Image.isNull() ? w : made.Image.width();
  const int th = made.Image.isNull() ? h : made.Image.height();
  made.Bmp = EncodeBmp32(made.Image, tw, th);
  made.Ok = true;
  return made;
}
}  // namespace

TMadeThumbnail MakePictureThumbnail(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return ThumbnailOf(buffer, bytes.size());
}

TMadeThumbnail MakePictureThumbnail(const TPictureSource& source, const std::atomic<bool>* cancel) {
  if (!source.IsOpen()) return {};
  TFileWindow window(source.Fd(), source.Offset(), source.Size(), cancel);
  return ThumbnailOf(window, source.Size());
}

struct TThumbnailWorker::TState {
  struct TJob {
    TPictureSource Source;
    std::function<void(TMadeThumbnail)> Done;
  };
  // Belongs to the thread that constructs the worker, which is why queued callbacks run there.
  std::unique_ptr<QObject> Context = std::make_unique<QObject>();
  std::mutex Mutex;
  std::condition_variable Work;
  std::deque<TJob> Jobs;
  bool Stop = false;
  std::atomic<bool> Cancel{false};  // the program is ending: the picture under way is dropped
  std::thread Thread;

  void Run() {
    for (;;) {
      TJob job;
      {
        std::unique_lock<std::mutex> lock(Mutex);
        Work.wait(lock, [this] { return Stop || !Jobs.empty(); });
        // Stop is tested before the queue, so shutdown wins over waiting jobs.
        if (Stop) return;
        job = std::move(Jobs.front());
        Jobs.pop_front();
      }
      TMadeThumbnail made;
      // An exception leaving a thread function would end the program; here it becomes a result
      // with Ok false, and the callback is still queued.
      try {
        made = MakePictureThumbnail(job.Source, &Cancel);
      } catch (...) {
        made = TMadeThumbnail();
      }
      job.Source = TPictureSource();
      // Delivered through the context's event loop; a context deleted
      // first (the worker going) drops it.
      QMetaObject::invokeMethod(
          Context.get(), [done = std::move(job.Done), made = std::move(made)]() mutable { done(std::move(made)); },
          Qt::QueuedConnection);
    }
  }
};

TThumbnailWorker::TThumbnailWorker() : F(std::make_unique<TState>()) {}

TThumbnailWorker::~TThumbnailWorker() {
  if (F->Thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(F->Mutex);
      F->Stop = true;
      F->Cancel = true;
      F->Jobs.clear();
    }
    F->Work.notify_all();
    // Joining comes before F is destroyed, because Run uses the state through a plain pointer.
    F->Thread.join();
  }
}

void TThumbnailWorker::Make(TPictureSource source, std::function<void(TMadeThumbnail)> done) {
  {
    std::lock_guard<std::mutex> lock(F->Mutex);
    F->Jobs.push_back({std::move(source), std::move(done)});
  }
  // The thread starts with the first job. Its handle is checked outside the mutex, so calls to
  // Make must not overlap each other or the destructor.
  if (!F->Thread.joinable()) F->Thread = std::thread([state = F.get()] { state->Run(); });
  F->Work.notify_all();
}
