#pragma once
// The list of the spectra opened, as a dock beside the chart: per file a check box that
// shows or hides it, a swatch of the colour it is drawn in, its temperature (the one typed
// for it, else its data's; typed here as in the Series tab) and a button that closes it.

#include <QDockWidget>
#include <QPointer>
#include <QTableWidget>

#include "view/spectrum_files.h"

namespace vorlamm {

class SpectraList : public QDockWidget {
  Q_OBJECT

 public:
  enum Column { NameColumn, TemperatureColumn, CloseColumn };

  explicit SpectraList(SpectrumFiles* files, QWidget* parent = nullptr);

  QTableWidget* table() const { return table_; }

 private:
  // Lists every file open again, shown or hidden.
  void refresh();
  // Takes a check box or a typed temperature.
  void takeItem(QTableWidgetItem* item);

  QPointer<SpectrumFiles> files_;
  QTableWidget* table_;
};

}  // namespace vorlamm
