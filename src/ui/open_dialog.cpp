#include "ui/open_dialog.h"

#include <QDir>
#include <QStringList>

#include "ui/dialogs.h"

namespace vorlamm {

namespace {

// Turns "desc|*.a|desc2|*.b" into Qt's "desc (*.a);;desc2 (*.b)".
QStringList qtFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    filters.append(parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')'));
  }
  return filters;
}

}  // namespace

bool TOpenDialog::Execute(QWidget* parent) {
  QStringList filters = qtFilters(Filter);
  // The filter of FilterIndex comes first, so the dialog shows it when it opens.
  if (FilterIndex > 1 && FilterIndex <= filters.size()) filters.move(FilterIndex - 1, 0);
  OpenFileRequest request{Title, InitialDir, filters.join(QStringLiteral(";;")), FileName};
  std::optional<QString> chosen = dialogs().openFile(parent, request);
  if (!chosen) return false;
  FileName = QDir::toNativeSeparators(*chosen);
  return true;
}

}  // namespace vorlamm
