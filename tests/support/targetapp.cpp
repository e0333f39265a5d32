// A small editor for the end-to-end tests: one text field that copies, cuts
// and pastes like any program. Its text is written to --out on every change,
// so a test can read what a paste typed into it.
//   pavlon_targetapp --title NAME [--text TEXT] [--out FILE] [--select]
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption({"title", "window title", "title", "pavlon-target"});
  parser.addOption({"text", "initial text", "text"});
  parser.addOption({"out", "file that mirrors the text", "file"});
  parser.addOption({"select", "select the whole text"});
  parser.process(app);

  QPlainTextEdit edit;
  edit.setWindowTitle(parser.value("title"));
  edit.setPlainText(parser.value("text"));
  if (parser.isSet("select")) edit.selectAll();
  const QString out = parser.value("out");
  auto mirror = [&] {
    if (out.isEmpty()) return;
    QSaveFile f(out);
    if (f.open(QIODevice::WriteOnly)) {
      f.write(edit.toPlainText().toUtf8());
      f.commit();
    }
  };
  QObject::connect(&edit, &QPlainTextEdit::textChanged, mirror);
  mirror();
  edit.resize(400, 200);
  edit.show();
  edit.activateWindow();
  return app.exec();
}
