#pragma once
// The window's ways to talk to the user and the desktop: the error box, the notice box,
// the file-open dialog and the help viewer. They sit behind replaceable functions so that
// tests can stand in for them without a display and without clicking.

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace vorlamm {

// What the file-open dialog is asked to show.
struct OpenFileRequest {
  QString title;
  QString initialFolder;
  QString filter;    // in Qt's form, "description (*.pattern)"
  QString fileName;  // offered in the name box
};

struct Dialogs {
  // Shows `text` modally with `title` as caption, the critical icon and one OK button.
  std::function<void(QWidget* owner, const QString& title, const QString& text)> errorBox;
  // Shows `text` modally with `title` as caption, no icon and one OK button.
  std::function<void(QWidget* owner, const QString& title, const QString& text)> noticeBox;
  // Shows the file-open dialog modally; returns the chosen full path, or nothing on cancel.
  std::function<std::optional<QString>(QWidget* parent, const OpenFileRequest& request)> openFile;
  // Opens the help at its start page: an HTML page in the browser, or the compiled help
  // file in its viewer. The outcome is ignored.
  std::function<void(const QUrl& help)> openHelp;
};

// Returns the functions in use; tests assign their own and put realDialogs() back.
Dialogs& dialogs();

// Returns the real message boxes, file dialog and help viewer.
Dialogs realDialogs();

// Shows the error box with the application title, owned by the active window.
void showErrorBox(const QString& text);

// Shows the notice box with the application title and returns once it is closed.
void showNoticeBox(const QString& text);

}  // namespace vorlamm
