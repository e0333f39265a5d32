#include "about/About.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include "about/mtVisualization.h"
#include "platform/IUrlOpener.h"
#include "platform/Platform.h"
#include "platform/toolkit/ApplicationTitle.h"

namespace {
QFont PixelFont(const QStringList& families, int pixels, QFont::Weight weight = QFont::Normal) {
  QFont f;
  f.setFamilies(families);
  f.setPixelSize(pixels);
  f.setWeight(weight);
  return f;
}

// The title face where it is installed; otherwise a heavy CJK face of the same size.
QFont TitleFont() {
  const QString face = QStringLiteral("HY헤드라인M");  // i18n: not a text
  if (QFontDatabase::hasFamily(face)) return PixelFont({face}, 20);
  return PixelFont({QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans KR"), QStringLiteral("NanumGothic"),
                    QStringLiteral("sans-serif")},
                   20, QFont::Black);
}

QFont LineFont() {
  return PixelFont({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK KR"),
                    QStringLiteral("sans-serif")},
                   11);
}
}  // namespace

QString TfrmAbout::AuthorName() { return QStringLiteral("Pavlon"); }
QString TfrmAbout::AuthorMail() { return QStringLiteral("pavlon@example.org"); }
QString TfrmAbout::HomePage() { return QStringLiteral("https://pavlon.example.org"); }
QString TfrmAbout::ThanksTo() { return QStringLiteral("Pavlon users"); }

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QCoreApplication::translate("About", "대하여..."));
  // Customize: only the buttons named here, so no minimise or maximise box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(235, 163);
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPointSize(8);
  setFont(f);

  mtVisualization = new TmtVisualization(this);
  mtVisualization->setGeometry(0, 0, 235, 163);
  TmtVisualizationEngine& engine = mtVisualization->Engine();
  engine.SetSize(235, 163);

  struct TLine {
    int Top;
    TmtVisualizationAlign Align;
    QString Text;
    QFont Font;
  };
  const TLine lines[] = {
      {50, mtAlCenter, QStringLiteral("Pavlon"), TitleFont()},
      {100, mtALLeft, QCoreApplication::translate("About", "만든이 : %1 (%2)").arg(AuthorName(), AuthorMail()), LineFont()},
      {120, mtALLeft, QCoreApplication::translate("About", "홈페이지 : %1").arg(HomePage()), LineFont()},
      {140, mtALLeft, QCoreApplication::translate("About", "Special TankYou : %1").arg(ThanksTo()), LineFont()},
  };
  for (const TLine& line : lines) {
    TmtVisualizationLabelItem* item = engine.LabelCollection.Add();
    item->SetLeft(0);
    item->SetTop(line.Top);
    item->SetWidth(235);
    item->SetHeight(20);
    item->Align = line.Align;
    item->SetCaption(line.Text);
    item->SetFont(line.Font);
    item->SetFontColor(Qt::white);
  }
  engine.LabelCollection.Items(1)->OnClick = [this](TmtVisualizationItem* s) { mtVisualizationLabelCollection1Click(s); };
  engine.LabelCollection.Items(2)->OnClick = [this](TmtVisualizationItem* s) { mtVisualizationLabelCollection2Click(s); };

  mtVisualization->EnabledMouseEvent = false;
  mtVisualization->SetEnabledCaptionMove(true);
  mtVisualization->SetMovementType(elMovement1);
  mtVisualization->SetEnabledVisualization(true);

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::FormShow() {
  mtVisualization->LabelCollection().Items(0)->SetCaption(ApplicationTitle());
  mtVisualization->SetMovementType(elMovement8);
}

void TfrmAbout::showEvent(QShowEvent* e) {
  // A spontaneous show is the window system mapping the box again (after it
  // was iconified): no new showing, so the title and movement stay.
  if (!e->spontaneous()) FormShow();
  QDialog::showEvent(e);
}

// The opener owns the box and destroys it when the modal call returns, so
// closing only hides it: freeing it here as well would free it twice.
void TfrmAbout::closeEvent(QCloseEvent* e) { e->accept(); }

void TfrmAbout::mtVisualizationLabelCollection1Click(TmtVisualizationItem*) {
  GetPlatform().Urls->Open(QStringLiteral("mailto:") + AuthorMail());
}

void TfrmAbout::mtVisualizationLabelCollection2Click(TmtVisualizationItem*) { GetPlatform().Urls->Open(HomePage()); }
