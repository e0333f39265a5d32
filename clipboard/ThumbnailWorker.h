#pragma once
// Thumbnails of captured pictures, made on a thread of their own: decoding a
// large picture takes hundreds of milliseconds, which neither the GUI nor the
// capture's durable store waits for.
#include <QImage>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>

// Where a picture's bytes lie: a window of an open file (the committed
// content file, opened at once, so that a later capture replacing that file
// cannot change what is read). Owns the descriptor.
class TPictureSource {
public:
  TPictureSource() = default;
  TPictureSource(int fd, qint64 offset, qint64 size) : FFd(fd), FOffset(offset), FSize(size) {}
  ~TPictureSource();
  TPictureSource(TPictureSource&& other) noexcept { *this = std::move(other); }
  TPictureSource& operator=(TPictureSource&& other) noexcept;
  TPictureSource(const TPictureSource&) = delete;
  TPictureSource& operator=(const TPictureSource&) = delete;

  bool IsOpen() const { return FFd >= 0; }
  int Fd() const { return FFd; }
  qint64 Offset() const { return FOffset; }
  qint64 Size() const { return FSize; }

private:
  int FFd = -1;
  qint64 FOffset = 0;
  qint64 FSize = 0;
};

// A thumbnail as the list shows it and its .bmp file holds it. Ok false: the
// picture could not be read (damaged data), and there is no thumbnail.
struct TMadeThumbnail {
  bool Ok = false;
  QImage Image;
  QByteArray Bmp;
};

// The thumbnail of the picture in bytes (or in source), as a capture makes it:
// the picture resampled to its thumbnail size, or the placeholder when the
// picture is too large to decode.
TMadeThumbnail MakePictureThumbnail(const QByteArray& bytes);
// A set cancel flag ends the decoding early, with no thumbnail.
TMadeThumbnail MakePictureThumbnail(const TPictureSource& source, const std::atomic<bool>* cancel = nullptr);

class TThumbnailWorker {
public:
  // done functions run on the thread that creates the worker (through its
  // event loop), and never once the worker is gone.
  TThumbnailWorker();
  // Drops the pictures not yet begun, and stops the decoding of the one
  // under way at its next read.
  ~TThumbnailWorker();
  TThumbnailWorker(const TThumbnailWorker&) = delete;
  TThumbnailWorker& operator=(const TThumbnailWorker&) = delete;

  // Pictures are made one at a time, in the order asked.
  void Make(TPictureSource source, std::function<void(TMadeThumbnail)> done);

private:
  struct TState;
  std::unique_ptr<TState> F;
};
