#pragma once
// What the viewer's widget tests share: finding a control by its accessible name, typing
// into a table cell as a person would, and settings of the test's own.

#include <QCoreApplication>
#include <QLineEdit>
#include <QSettings>
#include <QString>
#include <QTableWidget>
#include <QWidget>
#include <QtTest>

namespace vorlamm::view_testing {

// Returns the control below `root` with this accessible name, or null.
template <class Widget>
Widget* named(const QWidget& root, const QString& accessibleName) {
  for (Widget* widget : root.findChildren<Widget*>()) {
    if (widget->accessibleName() == accessibleName) return widget;
  }
  return nullptr;
}

// Types `text` into a table cell through its editor and commits it with Return; an empty
// text clears the cell.
inline void typeIntoCell(QTableWidget* table, int row, int column, const QString& text) {
  table->setCurrentCell(row, column);
  table->editItem(table->item(row, column));
  auto* editor = table->viewport()->findChild<QLineEdit*>();
  QVERIFY(editor != nullptr);
  editor->selectAll();
  if (text.isEmpty()) QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  // The delegate commits on the next turn of the event loop and deletes the editor later.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Keeps the viewer's settings in INI files below `folder` instead of the user's.
inline void useSettingsIn(const QString& folder) {
  QCoreApplication::setOrganizationName(QStringLiteral("VorlammTest"));
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

}  // namespace vorlamm::view_testing
