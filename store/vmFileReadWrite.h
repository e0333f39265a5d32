#pragma once
// A component that saves its published (Q_PROPERTY) properties to a text file
// in the toolkit's textual component-stream form and reads them back:
//
//   object TVMApplicationInfo
//     Left = 355
//     ...
//   end
//
// with CR LF line ends. Reading takes the general form: an optional name and
// colon before the class name, any order and subset of the properties,
// decimal or "$" hexadecimal integers. Properties are set as they are read,
// so an error keeps the values read before it.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <stdexcept>

// The file's text is not in the format, or names a property the class lacks.
class EReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The file could not be written; the previous file stays whole.
class EWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TvmFileReadWrite : public QObject {
  Q_OBJECT
public:
  explicit TvmFileReadWrite(QObject* owner = nullptr);

  QString DataFileName;

  // Does nothing when there is no file; throws EReadError.
  void LoadFromFile();
  // Replaces the file atomically (mode 0600); throws EWriteError.
  void SaveToFile();

  // The text form itself.
  QByteArray ToText() const;
  void FromText(const QByteArray& text);
};

class TVMApplicationInfo : public TvmFileReadWrite {
  Q_OBJECT
public:
  enum TWindowState { wsNormal, wsMinimized, wsMaximized };
  Q_ENUM(TWindowState)

private:
  Q_PROPERTY(int Left MEMBER Left)
  Q_PROPERTY(int Top MEMBER Top)
  Q_PROPERTY(int Width MEMBER Width)
  Q_PROPERTY(int Height MEMBER Height)
  Q_PROPERTY(TWindowState WindowState MEMBER WindowState)

public:
  explicit TVMApplicationInfo(QObject* owner = nullptr) : TvmFileReadWrite(owner) {}

  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  TWindowState WindowState = wsNormal;
};
