/*
 * Opens a URL by parsing the string into a QUrl for QDesktopServices::openUrl and returning its
 * result.
 */
#include "platform/qt/UrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
class TQtUrlOpener : public IUrlOpener {
public:
  bool Open(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
};
}  // namespace

std::shared_ptr<IUrlOpener> CreateQtUrlOpener() { return std::make_shared<TQtUrlOpener>(); }
