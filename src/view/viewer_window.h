#pragma once
// The window of vorlamm-view: the chart, a File menu, dropped files, and a status bar
// with the cursor's position.

#include <QLabel>
#include <QMainWindow>
#include <QSize>
#include <QStringList>
#include <functional>

#include "plot/spectrum_chart.h"
#include "view/spectrum_files.h"
#include "view/spectrum_view.h"

namespace vorlamm {

// The window's dialogs, replaceable so that tests run without clicking.
struct ViewerDialogs {
  std::function<void(QWidget* parent, const QString& text)> showError;
  std::function<QStringList(QWidget* parent)> chooseFilesToOpen;
  std::function<QString(QWidget* parent)> choosePictureFile;
};

// Returns the dialogs of the desktop: a message box and file dialogs.
ViewerDialogs desktopDialogs();

class ViewerWindow : public QMainWindow {
  Q_OBJECT

 public:
  ViewerWindow(const PlotSettings& settings, bool measuredInPpm, QSize pictureSize, ViewerDialogs dialogs,
               QWidget* parent = nullptr);

  // Adds files; those that cannot be read are named in one message, the others show.
  void addFiles(const QStringList& paths);
  // Asks for a picture file and writes the chart as it is shown.
  void exportShownPicture();

  SpectrumChart* chart() const { return chart_; }
  SpectrumView* chartView() const { return view_; }
  SpectrumFiles* files() const { return files_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void redraw();
  void showProblems(const QStringList& problems);

  ViewerDialogs dialogs_;
  QSize pictureSize_;
  SpectrumChart* chart_;
  SpectrumView* view_;
  SpectrumFiles* files_;
  QLabel* readout_;
};

}  // namespace vorlamm
