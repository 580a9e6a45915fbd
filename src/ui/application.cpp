/*
 * Turns exceptions from event handlers into a message in the error box, and derives the title of
 * the message boxes from the executable's name. Both notify and the header's runHandler end in
 * showException, which extracts the text and hands it to the replaceable dialogs. The font
 * registration stands apart from this.
 */
#include "ui/application.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QWidget>

#include "base/errors.h"
#include "ui/dialogs.h"

namespace vorlamm {

namespace {

constexpr const char* kTahomaFile = "/usr/share/wine/fonts/tahoma.ttf";
// Shown for an exception that carries no message of its own.
constexpr const char* kUnknownErrorText = "不明な例外が発生しました";

QString errorText(std::exception_ptr error) {
  try {
    // Rethrowing is the way to reach the object behind an exception_ptr and select its type.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromStdString(errorBoxText(e));
  } catch (...) {
    return QString::fromStdString(withFullStop(kUnknownErrorText));
  }
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    showException(std::current_exception());
    return true;
  }
}

void Application::showException(std::exception_ptr error) {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  QString text = errorText(error);
  try {
    showErrorBox(text);
  } catch (...) {
    // A box that cannot be shown leaves nothing more to do; the event loop goes on.
  }
}

QString applicationTitleFor(const QString& executableFileName) {
  QString title = executableFileName.section(QLatin1Char('.'), 0, 0);
  if (title.size() > 1) title = title.left(1) + title.mid(1).toLower();
  return title;
}

QString applicationTitle() {
  return applicationTitleFor(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

void registerWindowFonts() {
  // Qt needs the application object before fonts are added, so this runs after its construction.
  // Without the file nothing is registered.
  if (QFile::exists(QString::fromLatin1(kTahomaFile))) {
    QFontDatabase::addApplicationFont(QString::fromLatin1(kTahomaFile));
  }
}

}  // namespace vorlamm
