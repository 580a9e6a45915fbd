/*
 * Keeps a dock's table in step with the open spectra and passes edits made in it on to them. An
 * edit reaches takeItem, which calls the files object; its signals bring refresh, which builds the
 * rows anew from what that object holds. Calls that would replace a row while its own item or
 * button is still handling an event are queued.
 */
#include "view/spectra_list.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPixmap>
#include <QToolButton>

#include "files/spin_system_writer.h"
#include "plot/spectrum_chart.h"
#include "view/number_table.h"

namespace vorlamm {

SpectraList::SpectraList(SpectrumFiles* files, QWidget* parent)
    : QDockWidget(tr("Spectra"), parent), files_(files), table_(new QTableWidget(0, 3, this)) {
  setObjectName(QStringLiteral("spectraList"));
  table_->setAccessibleName(tr("Spectra opened"));
  table_->setHorizontalHeaderLabels({tr("Spectrum"), tr("T / K"), QString()});
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
  table_->horizontalHeader()->setSectionResizeMode(TemperatureColumn, QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setSectionResizeMode(CloseColumn, QHeaderView::ResizeToContents);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setToolTip(tr("The spectra opened: tick to show, type a temperature in kelvin, × to close"));
  setWidget(table_);
  connect(table_, &QTableWidget::itemChanged, this, &SpectraList::takeItem);
  if (files_) {
    connect(files_, &SpectrumFiles::changed, this, &SpectraList::refresh);
    // Queued because takeItem sets the temperature from within itemChanged: a direct refresh would
    // delete the edited item while the table is still using it.
    connect(files_, &SpectrumFiles::temperaturesChanged, this, &SpectraList::refresh, Qt::QueuedConnection);
  }
  refresh();
}

void SpectraList::refresh() {
  if (!files_) return;
  const QStringList paths = files_->paths();
  // Filling the cells would otherwise emit itemChanged and send every new value back through
  // takeItem as if the user had entered it.
  const QSignalBlocker blocker(table_);
  table_->setRowCount(static_cast<int>(paths.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const QString& path = paths[row];
    auto* name = new QTableWidgetItem(QFileInfo(path).fileName());
    // Without the editable flag the file name can be ticked but not retyped.
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    name->setCheckState(files_->isHidden(path) ? Qt::Unchecked : Qt::Checked);
    // takeItem finds the file by this path and not by the row number, which shifts when a file
    // above is closed.
    name->setData(Qt::UserRole, path);
    name->setToolTip(path);
    QPixmap swatch(12, 12);
    swatch.fill(SpectrumChart::colourOf(files_->colourOf(path)));
    name->setIcon(QIcon(swatch));
    table_->setItem(row, NameColumn, name);

    const Spectrum* read = files_->asRead(path);
    const std::optional<double> recorded = read ? read->temperature : std::nullopt;
    const std::optional<double> typed = files_->typedTemperature(path);
    // A typed temperature wins: 298 typed over 300 recorded shows 298, in italics. With neither,
    // the cell stays empty.
    const std::optional<double> T = typed ? typed : recorded;
    auto* temperature = new QTableWidgetItem(T ? QString::fromStdString(shortestRealText(*T)) : QString());
    temperature->setData(Qt::UserRole, path);
    if (typed) {
      QFont font = temperature->font();
      font.setItalic(true);
      temperature->setFont(font);
      temperature->setToolTip(tr("Typed; clear the cell to take the data's"));
    } else {
      temperature->setToolTip(recorded ? tr("From the data; type another temperature in kelvin to replace it")
                                       : tr("The data records no temperature: type it in kelvin"));
    }
    table_->setItem(row, TemperatureColumn, temperature);

    auto* close = new QToolButton(table_);
    close->setText(QStringLiteral("×"));
    close->setAccessibleName(tr("Close %1").arg(QFileInfo(path).fileName()));
    close->setToolTip(tr("Close this spectrum: it leaves the chart, the fit and the series"));
    // The path is captured by value, as the button outlives this call and the list it came from.
    connect(close, &QToolButton::clicked, this, [this, path] {
      // Removed after the click has been handled: the button goes with the row.
      QMetaObject::invokeMethod(
          this, [this, path] { if (files_) files_->remove(path); }, Qt::QueuedConnection);
    });
    table_->setCellWidget(row, CloseColumn, close);
  }
}

void SpectraList::takeItem(QTableWidgetItem* item) {
  if (item == nullptr || !files_) return;
  const QString path = item->data(Qt::UserRole).toString();
  if (item->column() == NameColumn) {
    // The wanted state is read now, since the item may be gone by the time the queued call runs.
    const bool hidden = item->checkState() != Qt::Checked;
    // Shown or hidden after the check box has finished changing: the row is listed again.
    QMetaObject::invokeMethod(
        this, [this, path, hidden] { if (files_) files_->setHidden(path, hidden); }, Qt::QueuedConnection);
    return;
  }
  if (item->column() != TemperatureColumn) return;
  const QString typed = item->text().trimmed();
  if (typed.isEmpty()) {
    // An emptied cell takes the typed temperature back, so that the recorded one, if there is one,
    // counts again.
    files_->setTypedTemperature(path, std::nullopt);
  } else if (const std::optional<double> T = NumberTable::parseCell(typed, NumberRule{tr("temperature"), 0.0, false})) {
    // Reached only by a number that passes the rule; text such as "abc" changes nothing in the
    // files, and the refresh below restores the cell.
    files_->setTypedTemperature(path, *T);
  }
  // Shown again once the edit has finished committing: the typed value, or as it was.
  QMetaObject::invokeMethod(this, &SpectraList::refresh, Qt::QueuedConnection);
}

}  // namespace vorlamm
