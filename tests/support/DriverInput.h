#pragma once
// The command lines a test writes to a driver program's standard input: each
// line (without its newline) goes to onLine on the GUI thread; the end of the
// input quits the application.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <functional>

inline void ReadStdinLines(std::function<void(const QByteArray& line)> onLine) {
  auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
  auto pending = std::make_shared<QByteArray>();
  QObject::connect(input, &QSocketNotifier::activated, input, [input, pending, onLine = std::move(onLine)] {
    char buf[4096];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      input->setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    pending->append(buf, n);
    qsizetype eol;
    while ((eol = pending->indexOf('\n')) >= 0) {
      const QByteArray line = pending->left(eol);
      pending->remove(0, eol + 1);
      onLine(line);
    }
  });
}
