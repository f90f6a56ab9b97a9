// The application object: a QApplication that stops any exception at the event loop.
// Commands should catch their own errors (kit::RunCommand); an exception that still
// reaches the loop is reported in the application's message box instead of ending
// the process.
#pragma once

#include <QApplication>

namespace kitui {

class GuardedApplication : public QApplication {
  Q_OBJECT
 public:
  GuardedApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  bool m_reporting = false;
};

}  // namespace kitui
