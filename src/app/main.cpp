#include <QApplication>
#include <QMainWindow>

#include "kit/ui/QtPump.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kitui::InstallQtMessagePump();
  QMainWindow w;
  w.show();
  return app.exec();
}
