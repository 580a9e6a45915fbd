#include "ui/dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#ifdef _WIN32
#include <windows.h>
#endif

#include "ui/application.h"

namespace vorlamm {

namespace {

void showMessageBox(QMessageBox::Icon icon, QWidget* owner, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
  box.exec();
}

std::optional<QString> runOpenFileDialog(QWidget* parent, const OpenFileRequest& request) {
  QFileDialog dialog(parent, request.title, request.initialFolder, request.filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The chosen file is neither required to exist nor opened here; a run reports it.
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialog.selectedFiles().constFirst();
}

#ifdef _WIN32
// Opens the help file with HtmlHelpW from hhctrl.ocx, loaded at the first call; when the
// viewer cannot be loaded, nothing happens.
void openHelpViewer(const QUrl& help) {
  const QString helpFile = QDir::toNativeSeparators(help.toLocalFile());
  using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
  static HtmlHelpFunction htmlHelp = [] {
    HMODULE viewer = LoadLibraryW(L"hhctrl.ocx");
    return viewer ? reinterpret_cast<HtmlHelpFunction>(GetProcAddress(viewer, "HtmlHelpW")) : nullptr;
  }();
  constexpr UINT kDisplayToc = 1;
  if (htmlHelp) htmlHelp(nullptr, reinterpret_cast<LPCWSTR>(helpFile.utf16()), kDisplayToc, 0);
}
#else
// Hands the help file to the desktop's handler for its type.
void openHelpViewer(const QUrl& help) {
  const QString helpFile = QDir::toNativeSeparators(help.toLocalFile());
  QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile));
}
#endif

}  // namespace

Dialogs realDialogs() {
  Dialogs real;
  real.errorBox = [](QWidget* owner, const QString& title, const QString& text) {
    showMessageBox(QMessageBox::Critical, owner, title, text);
  };
  real.noticeBox = [](QWidget* owner, const QString& title, const QString& text) {
    showMessageBox(QMessageBox::NoIcon, owner, title, text);
  };
  real.openFile = runOpenFileDialog;
  real.openHelp = openHelpViewer;
  return real;
}

Dialogs& dialogs() {
  static Dialogs current = realDialogs();
  return current;
}

void showErrorBox(const QString& text) {
  dialogs().errorBox(QApplication::activeWindow(), applicationTitle(), text);
}

void showNoticeBox(const QString& text) {
  dialogs().noticeBox(QApplication::activeWindow(), applicationTitle(), text);
}

}  // namespace vorlamm
