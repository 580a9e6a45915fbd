#pragma once
// The application object: the title of every message box, and the handler that shows an
// exception escaping an event handler in the error box instead of letting it cross Qt's
// event loop.

#include <QApplication>
#include <QString>
#include <exception>
#include <utility>

namespace vorlamm {

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);

  // Delivers the event, catching whatever its handler throws and showing it in the
  // error box; the event loop then goes on.
  bool notify(QObject* receiver, QEvent* event) override;

  // Shows an exception in the error box: the innermost non-empty message with the full
  // stop rule applied. Releases the mouse first, so that the box can be answered.
  static void showException(std::exception_ptr error);
};

// Returns the title of an executable file name: the name up to its first ".", every
// character after the first in lower case ("VORLAMM.EXE" gives "Vorlamm").
QString applicationTitleFor(const QString& executableFileName);

// Returns the application title of the running executable.
QString applicationTitle();

// Runs an event handler, showing whatever it throws in the error box. Qt's widget code is
// built without exception support, so an exception must not unwind through it: every
// handler connected to a widget's signal is run through here.
template <class Handler>
void runHandler(Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    Application::showException(std::current_exception());
  }
}

// Registers the fonts the window's layout was drawn for, when they are installed.
void registerWindowFonts();

}  // namespace vorlamm
