// The main window driven through its real widgets; only the message boxes, the file
// dialog and the help viewer are replaced (by recorders), except in realBoxes, which
// answers the real boxes.

#include "ui/main_form.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

#include "base/errors.h"
#include "files/path_operations.h"
#include "settings/window_settings.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/radio_group.h"
#include "ui/resources.h"

using namespace vorlamm;

namespace {

// What the replaced dialogs were asked to show.
struct Recorder {
  // Texts given to the error box, in the order shown. Notices go to their own list, while
  // boxTitles takes the titles of both kinds, so its order tells which box came first.
  QStringList errors;
  QStringList notices;
  QStringList boxTitles;
  QList<QUrl> helps;
  // One entry per opening of the file dialog, recorded before the answer is looked up, so that
  // cancelled openings are counted too.
  QList<OpenFileRequest> fileRequests;
  std::deque<std::optional<QString>> fileAnswers;  // nullopt: the user cancels
};

// Tries the widget types in turn and returns the text the user sees. QAbstractButton covers push
// buttons, check boxes and radio buttons; a group box answers with its title, which is how
// layout() checks OutStyleGrp. Any other widget, or a null pointer, gives an empty string.
QString textOf(const QWidget* widget) {
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  return {};
}

// Names a widget of the focus chain; the radio group's items by their caption.
QString focusName(const QWidget* widget) {
  // QApplication::focusWidget() is null when nothing in the program has the focus.
  if (!widget) return QStringLiteral("(none)");
  if (qobject_cast<const QRadioButton*>(widget)) return textOf(widget);
  return widget->objectName();
}

// Returns the window's control of that object name, as a test finds it.
template <class Control>
Control* control(const TMainForm& form, const char* name) {
  // findChild() searches all levels below the window and matches both the name and the type, so a
  // control that has changed its class is not found either.
  auto* found = form.findChild<Control*>(QString::fromLatin1(name));
  // qFatal() ends the whole test program instead of failing one test, so callers can use the
  // returned pointer without checking it.
  if (found == nullptr) qFatal("the window has no control %s", name);
  return found;
}

// The caption as the window system shows it.
QString shownCaption(const TMainForm& form) { return form.windowHandle()->title(); }

// The result keeps its trailing slash, which firstStart() checks; the tests append file names to
// it directly.
QString exeFolder() { return QString::fromStdString(ExtractFilePath(executablePath().toStdString())); }

// The path depends on the executable alone, so all tests of this program share one settings file.
// That is why init() and cleanup() both remove it.
QString settingsPath() { return QString::fromStdString(settingsPathFor(executablePath().toStdString())); }

void removeSettings() {
  QDir(settingsPath()).removeRecursively();  // a folder standing in the way of a test
  // The folder removal above does nothing to a plain file, so the usual settings file needs its
  // own removal. Both results are ignored, since there may be nothing to remove.
  QFile::remove(settingsPath());
}

// Splits at "\n" only, so a CRLF file's lines keep their "\r" and the callers can check it:
// "a\r\nb\r\n" gives "a\r" and "b\r". The empty piece after the last line end is dropped. A file
// that cannot be opened gives no lines, just as an empty one does.
QList<QByteArray> fileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> lines = file.readAll().split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Throws from its event handler, for the exceptions that escape a handler.
class Thrower : public QObject {
 public:
  // The kind picks what is thrown; its numbers are those in the rows of escapedException_data().
  explicit Thrower(int kind) : kind_(kind) {}
  bool event(QEvent* event) override {
    // Only the event that the test sends itself throws; all others take QObject's normal path.
    if (event->type() != QEvent::User) return QObject::event(event);
    switch (kind_) {
      case 0:
        throw IoError(2, "指定されたファイルが見つかりません");
      case 1:
        // std::throw_with_nested() attaches the exception being handled at that moment, so it has
        // to be called inside the catch block. The result is a runtime_error "outer" that carries
        // the IoError, and the test expects the message of the inner one.
        try {
          throw IoError(5, "ファイルへのアクセスが拒否されました");
        } catch (...) {
          std::throw_with_nested(std::runtime_error("outer"));
        }
      case 2:
        throw std::runtime_error("ends in a full stop.");
      case 3:
        throw std::runtime_error("ends in a blank ");
      default:
        // An int is no std::exception, so a handler for that base class alone would let it
        // through.
        throw 42;
    }
  }

 private:
  int kind_;
};

}  // namespace

// Drives the main window through clicks and keys and compares its fields, its files and the
// recorded dialogs with what is expected. Qt Test runs the private slots as tests, once per row of
// the matching _data slot, with init() before and cleanup() after each run. Settings file, default
// locale and dialog functions are shared by the whole program, so those two slots reset them; rec_
// and work_ are made anew for each run.
class TestMainForm : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void firstStart();
  void layout_data();
  void layout();
  void resizeKeepsPlaces();
  void pictures();
  void tabOrder_data();
  void tabOrder();
  void styleSwitch_data();
  void styleSwitch();
  void fileChoice_data();
  void fileChoice();
  void calcWritesOutput_data();
  void calcWritesOutput();
  void failedRunKeepsEveryField();
  void decimalSeparatorOfTheLocale_data();
  void decimalSeparatorOfTheLocale();
  void pointClamp_data();
  void pointClamp();
  void escapedException_data();
  void escapedException();
  void realBoxes_data();
  void realBoxes();
  void helpFile_data();
  void helpFile();
  void applicationTitleRule_data();
  void applicationTitleRule();
  void storedValuesShownAtStart_data();
  void storedValuesShownAtStart();
  void closeStoresEveryField();
  void failedSaveKeepsWindowOpen();

 private:
  // Creates the window, shows it and waits until it is active.
  std::unique_ptr<TMainForm> showForm();
  // Chooses a file through the folder button and the replaced dialog.
  void chooseFile(TMainForm& form, const QString& path);

  // Filled by the dialog functions that init() installs. Answers for the file dialog have to be
  // queued here before the button is clicked.
  Recorder rec_;
  // A temporary folder for input and output files, deleted with its contents when the pointer is
  // reset.
  std::unique_ptr<QTemporaryDir> work_;
};

// Brings every run to the same start: C locale, empty recorder, no settings file, a new folder and
// recording dialogs. The settings file has to go before a window is made, or the window would show
// stored values instead of its defaults.
void TestMainForm::init() {
  // The real fields follow the default locale's decimal separator; pin it so that no
  // test depends on the machine's regional settings.
  QLocale::setDefault(QLocale::c());
  // This also empties the queue of file answers, so that an answer left over from one run cannot
  // be taken by the next.
  rec_ = Recorder{};
  removeSettings();
  work_ = std::make_unique<QTemporaryDir>();
  QVERIFY(work_->isValid());
  // A reference to the program's own set of dialog functions: what is assigned here is what the
  // window calls, until cleanup() puts the real ones back.
  Dialogs& d = dialogs();
  d.errorBox = [this](QWidget*, const QString& title, const QString& text) {
    rec_.boxTitles.append(title);
    rec_.errors.append(text);
  };
  d.noticeBox = [this](QWidget*, const QString& title, const QString& text) {
    rec_.boxTitles.append(title);
    rec_.notices.append(text);
  };
  d.openFile = [this](QWidget*, const OpenFileRequest& request) -> std::optional<QString> {
    rec_.fileRequests.append(request);
    // An empty queue counts as a cancelled dialog. fileChoice() relies on this when it clicks the
    // folder button twice without queueing an answer.
    if (rec_.fileAnswers.empty()) return std::nullopt;
    // Swapped out rather than copied: GCC 12 at -O3 takes the copy of an optional QString
    // for a read of an uninitialised value and warns (-Wmaybe-uninitialized) falsely.
    std::optional<QString> answer;
    answer.swap(rec_.fileAnswers.front());
    rec_.fileAnswers.pop_front();
    return answer;
  };
  d.openHelp = [this](const QUrl& help) { rec_.helps.append(help); };
}

// Qt Test calls this after a failed test too, so a test may return early without restoring the
// locale, the dialogs or the settings path itself.
void TestMainForm::cleanup() {
  QLocale::setDefault(QLocale::c());
  dialogs() = realDialogs();
  removeSettings();
  work_.reset();
  // The tests hold their window in a local variable, so it is gone by now. A window still alive
  // here would take part in the focus and activation of the next run.
  QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Returns null when the window does not become active within Qt's default waiting time, so callers
// check the pointer first. Focus and Tab tests need an active window. Whatever the window is to
// find at its start, such as a settings file, must be in place before this call.
std::unique_ptr<TMainForm> TestMainForm::showForm() {
  auto form = std::make_unique<TMainForm>();
  form->show();
  QApplication::setActiveWindow(form.get());
  if (!QTest::qWaitForWindowActive(form.get())) return nullptr;
  return form;
}

// The answer is queued first because mouseClick() delivers the click at once, and the dialog
// function runs before it returns. The path need not exist: the replaced dialog checks nothing.
void TestMainForm::chooseFile(TMainForm& form, const QString& path) {
  rec_.fileAnswers.push_back(path);
  QTest::mouseClick(control<QPushButton>(form, "FileBtn"), Qt::LeftButton);
}

// Without a settings file the window starts in the executable's folder, with XY output, Debug off
// and the focus on Calc!.
void TestMainForm::firstStart() {
  auto form = showForm();
  QVERIFY(form);
  QVERIFY(exeFolder().endsWith(QLatin1Char('/')));
  // The start folder keeps its trailing slash, unlike a folder taken from a chosen file; compare
  // the rows of fileChoice_data().
  QCOMPARE(Dir, exeFolder());
  QCOMPARE(shownCaption(*form), Dir);
  QCOMPARE(form->size(), QSize(390, 246));
  QCOMPARE(control<TRadioGroup>(*form, "OutStyleGrp")->ItemIndex(), 0);
  QVERIFY(!control<QCheckBox>(*form, "DebugCheckBox")->isChecked());
  QCOMPARE(QApplication::focusWidget(), control<QPushButton>(*form, "CalcBtn"));
  for (QPushButton* button : form->findChildren<QPushButton*>()) {
    // In a dialog, Enter pressed in a field clicks the default or an auto-default button, which
    // here could start a run. The object name tells which button failed.
    QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
  }
  // Enter in a field starts no run.
  QTest::keyClick(control<QLineEdit>(*form, "PointEdit"), Qt::Key_Return);
  // The start folder is the executable's and the output field holds "Out.dat", so this is where a
  // run would have written.
  QVERIFY(!QFile::exists(exeFolder() + QStringLiteral("Out.dat")));
  QVERIFY(rec_.errors.isEmpty());
  // The two items side by side, in two columns.
  QRadioButton* xy = control<TRadioGroup>(*form, "OutStyleGrp")->item(0);
  QRadioButton* spc = control<TRadioGroup>(*form, "OutStyleGrp")->item(1);
  QCOMPARE(xy->text(), QStringLiteral("XY data"));
  QCOMPARE(spc->text(), QStringLiteral("spc file"));
  QCOMPARE(xy->y(), spc->y());
  // Button positions are relative to the group. An equal y puts both in one row, this line keeps
  // them from overlapping, and the next keeps the second inside the frame.
  QVERIFY(spc->x() >= xy->x() + xy->width());
  QVERIFY(spc->geometry().right() < control<TRadioGroup>(*form, "OutStyleGrp")->width());
}

// One row per control, with its place as x, y, width and height in window coordinates. The numbers
// interlock: InFileEdit starts at 165 and is 180 wide, so it ends at 345, where FileBtn begins,
// and FileBtn's 345 + 45 = 390 is the window width that firstStart() expects.
void TestMainForm::layout_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("family");
  QTest::addColumn<int>("pixels");

  struct Row {
    const char* name;
    // The class name as Qt's meta-object gives it, with its namespace, hence
    // "vorlamm::TRadioGroup".
    const char* kind;
    const char* text;
    QRect geometry;
    const char* family;
    int pixels;
  };
  const Row rows[] = {
      {"Label8", "QLabel", "Spin-system file =", {8, 10, 151, 23}, "Tahoma", 19},
      {"InFileEdit", "QLineEdit", "Spin.dat", {165, 8, 180, 31}, "Tahoma", 19},
      {"FileBtn", "QPushButton", "", {345, 7, 45, 33}, "Tahoma", 13},
      {"Label1", "QLabel", "Calc for ", {12, 48, 69, 23}, "Tahoma", 19},
      {"StartEdit", "QLineEdit", "-10.0", {87, 45, 72, 31}, "Tahoma", 19},
      {"Label2", "QLabel", "~", {165, 48, 14, 23}, "Tahoma", 19},
      {"LastEdit", "QLineEdit", "10.0", {185, 45, 67, 31}, "Tahoma", 19},
      {"Label3", "QLabel", "ppm", {258, 48, 38, 23}, "Tahoma", 19},
      {"Label4", "QLabel", "Total calc point", {13, 85, 127, 23}, "Tahoma", 19},
      {"PointEdit", "QLineEdit", "1000", {165, 82, 76, 31}, "Tahoma", 19},
      {"Label7", "QLabel", "1->2 rate (Hz)", {13, 122, 121, 23}, "Tahoma", 19},
      {"RateEdit", "QLineEdit", "564.67", {165, 119, 121, 31}, "Tahoma", 19},
      {"Label6", "QLabel", "OutPut filename =", {13, 160, 151, 22}, "Arial", 19},
      {"OutFileEdit", "QLineEdit", "Out.dat", {165, 156, 222, 31}, "Tahoma", 19},
      {"OutStyleGrp", "vorlamm::TRadioGroup", " Ascii output style ", {13, 193, 189, 49}, "Tahoma", 16},
      {"CalcBtn", "QPushButton", "Calc!", {208, 193, 101, 49}, "Tahoma", 19},
      {"HelpBttn", "QPushButton", "Help File", {315, 193, 67, 25}, "Tahoma", 13},
      {"DebugCheckBox", "QCheckBox", "Debug", {315, 221, 67, 17}, "Tahoma", 13},
  };
  for (const Row& row : rows) {
    QTest::newRow(row.name) << QString::fromLatin1(row.name) << QString::fromLatin1(row.kind)
                            << QString::fromUtf8(row.text) << row.geometry << QString::fromLatin1(row.family)
                            << row.pixels;
  }
}

// The window is built but not shown, so these are the places and fonts its constructor sets,
// before any window system has a say.
void TestMainForm::layout() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QString, text);
  QFETCH(QRect, geometry);
  QFETCH(QString, family);
  QFETCH(int, pixels);

  TMainForm form;
  // Looked up as a plain QWidget and not through the control() helper, so that a control of the
  // wrong class fails this row at the class name instead of ending the program.
  auto* control = form.findChild<QWidget*>(name);
  QVERIFY(control);
  // The control must be a direct child of the window, or its geometry would be relative to some
  // other parent.
  QCOMPARE(control->parentWidget(), &form);
  QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
  QCOMPARE(textOf(control), text);
  QCOMPARE(control->geometry(), geometry);
  // QFont::family() returns the family asked for, so this holds even where the system substitutes
  // another font.
  QCOMPARE(control->font().family(), family);
  QCOMPARE(control->font().pixelSize(), pixels);
}

// Controls keep their absolute places whatever the window's size. It is made larger than its
// initial 390 x 246 and then smaller than the area the controls cover, since a layout could
// stretch them in one case and squeeze them in the other.
void TestMainForm::resizeKeepsPlaces() {
  auto form = showForm();
  QVERIFY(form);
  QVERIFY(form->minimumSize() != form->maximumSize());  // a resizable frame
  // Covers all levels, so the radio buttons inside the group are compared as well.
  QHash<QWidget*, QRect> before;
  for (QWidget* child : form->findChildren<QWidget*>()) before.insert(child, child->geometry());
  form->resize(600, 400);
  // The window system may apply a new size with a delay, so the comparison is repeated until it
  // holds or times out.
  QTRY_COMPARE(form->size(), QSize(600, 400));
  form->resize(200, 120);
  QTRY_COMPARE(form->size(), QSize(200, 120));
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    QCOMPARE(it.key()->geometry(), it.value());
  }
}

void TestMainForm::pictures() {
  const QPixmap icon = applicationIcon().pixmap(32, 32);
  // QIcon may return a smaller pixmap than asked for but does not scale one up, so this shows that
  // the icon has a picture of at least 32 x 32.
  QCOMPARE(icon.size(), QSize(32, 32));

  TMainForm form;
  const QImage folder = control<QPushButton>(form, "FileBtn")->icon().pixmap(32, 32).toImage();
  QCOMPARE(folder.size(), QSize(32, 32));
  QCOMPARE(qAlpha(folder.pixel(0, 31)), 0);     // the lower-left colour is transparent
  QCOMPARE(qAlpha(folder.pixel(16, 18)), 255);  // the folder itself is not
  QVERIFY(control<QPushButton>(form, "FileBtn")->text().isEmpty());
  // The button that shows only a picture has a name for a screen reader.
  QCOMPARE(control<QPushButton>(form, "FileBtn")->accessibleName(),
           QStringLiteral("Choose the spin-system file"));
}

// Besides the two selections, the last row has no item selected: the group must still be reachable
// with Tab, at its first item.
void TestMainForm::tabOrder_data() {
  QTest::addColumn<int>("itemIndex");
  QTest::addColumn<QString>("groupStop");
  QTest::newRow("XY data selected") << 0 << "XY data";
  QTest::newRow("spc file selected") << 1 << "spc file";
  QTest::newRow("no item selected") << -1 << "XY data";
}

// The walk starts on CalcBtn, the last stop, so the first Tab wraps round to StartEdit. Eleven
// stops are expected, and the eleventh Tab has to come back to CalcBtn, which closes the circle.
void TestMainForm::tabOrder() {
  QFETCH(int, itemIndex);
  QFETCH(QString, groupStop);

  auto form = showForm();
  QVERIFY(form);
  control<TRadioGroup>(*form, "OutStyleGrp")->setItemIndex(itemIndex);
  control<QPushButton>(*form, "CalcBtn")->setFocus();
  const QStringList expected = {"StartEdit",     "LastEdit",   "PointEdit", "OutFileEdit",
                                "RateEdit",      "InFileEdit", groupStop,   "FileBtn",
                                "DebugCheckBox", "HelpBttn",   "CalcBtn"};
  QStringList visited;
  for (qsizetype i = 0; i < expected.size(); ++i) {
    // The key goes to whichever control has the focus now, so each step continues from where the
    // last one ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.append(focusName(QApplication::focusWidget()));
  }
  QCOMPARE(visited, expected);
  QCOMPARE(control<TRadioGroup>(*form, "OutStyleGrp")->ItemIndex(), itemIndex);  // tabbing selects nothing
}

// Selecting the other style replaces what follows the last dot of the file name, or appends an
// extension where there is none: "a.b.c" becomes "a.b.spc", "result" becomes "result.spc". A dot
// in a folder name does not count, so "run.1/out" becomes "run.1/out.spc".
void TestMainForm::styleSwitch_data() {
  QTest::addColumn<QString>("outName");
  QTest::addColumn<QList<int>>("clicks");
  QTest::addColumn<QString>("expected");
  QTest::newRow("to spc") << "Test_5Hz.dat" << QList<int>{1} << "Test_5Hz.spc";
  QTest::newRow("to spc and back") << "Test_5Hz.dat" << QList<int>{1, 0} << "Test_5Hz.dat";
  QTest::newRow("no extension") << "result" << QList<int>{1} << "result.spc";
  QTest::newRow("last dot only") << "a.b.c" << QList<int>{1} << "a.b.spc";
  QTest::newRow("trailing dot") << "name." << QList<int>{1} << "name.spc";
  QTest::newRow("dot in a folder") << "run.1/out" << QList<int>{1} << "run.1/out.spc";
  // XY data is selected from the start, so this click changes no selection, and the name keeps its
  // own extension instead of getting ".dat".
  QTest::newRow("selected item clicked") << "out.txt" << QList<int>{0} << "out.txt";
  QTest::newRow("spc clicked twice") << "x.dat" << QList<int>{1, 1} << "x.spc";
}

void TestMainForm::styleSwitch() {
  QFETCH(QString, outName);
  QFETCH(QList<int>, clicks);
  QFETCH(QString, expected);

  auto form = showForm();
  QVERIFY(form);
  control<QLineEdit>(*form, "OutFileEdit")->setText(outName);
  if (clicks.size() == 2 && clicks[0] == clicks[1]) {
    // Between the clicks the user edits the name: the second click must leave it alone.
    QTest::mouseClick(control<TRadioGroup>(*form, "OutStyleGrp")->item(clicks[0]), Qt::LeftButton);
    control<QLineEdit>(*form, "OutFileEdit")->setText(expected);
    QTest::mouseClick(control<TRadioGroup>(*form, "OutStyleGrp")->item(clicks[1]), Qt::LeftButton);
  } else {
    for (int item : clicks)
      QTest::mouseClick(control<TRadioGroup>(*form, "OutStyleGrp")->item(item), Qt::LeftButton);
  }
  QCOMPARE(control<QLineEdit>(*form, "OutFileEdit")->text(), expected);
  QCOMPARE(control<TRadioGroup>(*form, "OutStyleGrp")->ItemIndex(), clicks.last());
  QVERIFY(rec_.errors.isEmpty());
}

// The folder is expected without a trailing slash, except for the root, which is nothing but the
// slash.
void TestMainForm::fileChoice_data() {
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("name");
  QTest::newRow("file in a folder") << "/data/spin.dat"
                                    << "/data"
                                    << "spin.dat";
  QTest::newRow("file in the root") << "/x.dat"
                                    << "/"
                                    << "x.dat";
  // Qt takes "[*]" in a window title as the place of its modified marker and leaves it out of the
  // shown caption unless it is escaped. A folder of that name must still appear in full.
  QTest::newRow("title marker in the folder") << "/tmp/a[*]b/s.dat"
                                              << "/tmp/a[*]b"
                                              << "s.dat";
}

void TestMainForm::fileChoice() {
  QFETCH(QString, chosen);
  QFETCH(QString, folder);
  QFETCH(QString, name);

  auto form = showForm();
  QVERIFY(form);
  // Copied before the click, because choosing a file changes Dir.
  const QString startDir = Dir;
  chooseFile(*form, chosen);
  QCOMPARE(rec_.fileRequests.size(), 1);
  const OpenFileRequest& first = rec_.fileRequests[0];
  QCOMPARE(first.title, QStringLiteral("Spn data file"));
  QCOMPARE(first.filter, QStringLiteral("spin system (*.dat)"));
  QCOMPARE(first.initialFolder, startDir);
  // The first opening offers no name, although the input field already holds "Spin.dat".
  QCOMPARE(first.fileName, QString());
  QCOMPARE(Dir, folder);
  QCOMPARE(shownCaption(*form), folder);
  QCOMPARE(control<QLineEdit>(*form, "InFileEdit")->text(), name);

  // The next opening starts in the chosen folder and offers the bare name; cancelling it
  // changes nothing, not even the name offered the time after.
  control<QLineEdit>(*form, "InFileEdit")->setText(QStringLiteral("typed.dat"));
  // No answer is queued for this opening or the next, so both are cancelled. The second shows that
  // the first cancellation did not lose the remembered folder and name.
  QTest::mouseClick(control<QPushButton>(*form, "FileBtn"), Qt::LeftButton);
  QTest::mouseClick(control<QPushButton>(*form, "FileBtn"), Qt::LeftButton);
  QCOMPARE(rec_.fileRequests.size(), 3);
  for (int i : {1, 2}) {
    QCOMPARE(rec_.fileRequests[i].initialFolder, folder);
    // The name offered is that of the last chosen file, not the "typed.dat" now in the field.
    QCOMPARE(rec_.fileRequests[i].fileName, name);
  }
  QCOMPARE(Dir, folder);
  QCOMPARE(shownCaption(*form), folder);
  QCOMPARE(control<QLineEdit>(*form, "InFileEdit")->text(), QStringLiteral("typed.dat"));
  QVERIFY(rec_.errors.isEmpty());
}

void TestMainForm::calcWritesOutput_data() {
  QTest::addColumn<int>("style");
  QTest::newRow("XY data") << 0;
  QTest::newRow("spc file") << 1;
}

// A whole run on the shipped example. Choosing the file also makes its folder the current one,
// which is why the output is looked for in work_.
void TestMainForm::calcWritesOutput() {
  QFETCH(int, style);

  const QString spin = work_->filePath(QStringLiteral("Spin.dat"));
  QVERIFY(QFile::copy(QStringLiteral(VORLAMM_SHIPPED_EXAMPLE), spin));
  auto form = showForm();
  QVERIFY(form);
  chooseFile(*form, spin);
  // For style 0 the item is already selected and the name stays "Out.dat"; for style 1 the click
  // renames it to "Out.spc".
  QTest::mouseClick(control<TRadioGroup>(*form, "OutStyleGrp")->item(style), Qt::LeftButton);
  QTest::mouseClick(control<QPushButton>(*form, "CalcBtn"), Qt::LeftButton);
  QCOMPARE(rec_.errors, QStringList());

  const QString outName = style == 0 ? QStringLiteral("Out.dat") : QStringLiteral("Out.spc");
  QCOMPARE(control<QLineEdit>(*form, "OutFileEdit")->text(), outName);
  const QList<QByteArray> lines = fileLines(work_->filePath(outName));
  for (const QByteArray& line : lines) QVERIFY(line.endsWith('\r'));
  if (style == 0) {
    // One line per point: the point field holds 1000 at the start.
    QCOMPARE(lines.size(), 1000);
  } else {
    QCOMPARE(lines.size(), 14);
    // The spc file opens with the number of points; its eighth line names the spin file without
    // its folder.
    QCOMPARE(lines[0], QByteArray("1000\r"));
    QCOMPARE(lines[7], QByteArray("Spin file = Spin.dat\r"));
  }
}

// The separator of the default locale is accepted and the other one refused, under both kinds of
// locale. The error column holds the whole message, with the text as typed in quotes.
void TestMainForm::decimalSeparatorOfTheLocale_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("error");  // empty: the run succeeds
  const QLocale german(QLocale::German, QLocale::Germany);
  QTest::newRow("point under a point locale") << QLocale::c() << "-0.5"
                                              << "";
  QTest::newRow("comma under a point locale") << QLocale::c() << "-0,5"
                                              << "'-0,5' は浮動小数点数ではありません.";
  QTest::newRow("comma under a comma locale") << german << "-0,5"
                                              << "";
  QTest::newRow("point under a comma locale") << german << "-0.5"
                                              << "'-0.5' は浮動小数点数ではありません.";
}

void TestMainForm::decimalSeparatorOfTheLocale() {
  QFETCH(QLocale, locale);
  QFETCH(QString, start);
  QFETCH(QString, error);
  // Replaces the C locale pinned by init(); cleanup() puts that back, also when a check below
  // fails.
  QLocale::setDefault(locale);

  QVERIFY(QFile::copy(QStringLiteral(VORLAMM_SHIPPED_EXAMPLE), work_->filePath(QStringLiteral("Spin.dat"))));
  auto form = showForm();
  QVERIFY(form);
  chooseFile(*form, work_->filePath(QStringLiteral("Spin.dat")));
  QTest::mouseClick(control<TRadioGroup>(*form, "OutStyleGrp")->item(1), Qt::LeftButton);
  // The other real fields hold no separator, so they read the same under either locale.
  const std::pair<const char*, QString> typed[] = {
      {"StartEdit", start}, {"LastEdit", "10"}, {"RateEdit", "100"}};
  for (const auto& [name, text] : typed) {
    QLineEdit* const edit = control<QLineEdit>(*form, name);
    edit->clear();
    // Typed key by key, as a user would do it; setText() would bypass a validator on the field.
    QTest::keyClicks(edit, text);
  }
  QTest::mouseClick(control<QPushButton>(*form, "CalcBtn"), Qt::LeftButton);

  const QString out = work_->filePath(QStringLiteral("Out.spc"));
  if (!error.isEmpty()) {
    QCOMPARE(rec_.errors, QStringList{error});
    // A refused number must stop the run before an output file is created.
    QVERIFY(!QFile::exists(out));
    return;
  }
  QCOMPARE(rec_.errors, QStringList());
  // The range from -0.5 ppm up to 10 ppm at 400 MHz: the axis line's lower end is -200 Hz,
  // and the trailer keeps the text as typed.
  const QList<QByteArray> lines = fileLines(out);
  // Has to come before lines[1] is read: an output that is missing or too short fails here instead
  // of being indexed past its end.
  QVERIFY(lines.size() > 7);
  QVERIFY2(lines[1].contains("-2.00000000000000E+0002"), lines[1].constData());
  QVERIFY(lines.contains("Freq. Start/ppm = " + start.toUtf8() + "\r"));
}

// A run that fails must leave all fields, the selection, the folder and the caption as they were,
// and a second click must work without retyping anything.
void TestMainForm::failedRunKeepsEveryField() {
  auto form = showForm();
  QVERIFY(form);
  // This file does not exist yet, so the run fails when it opens its input. It is created further
  // down for the second run.
  chooseFile(*form, work_->filePath(QStringLiteral("missing.dat")));
  QTest::mouseClick(control<TRadioGroup>(*form, "OutStyleGrp")->item(1), Qt::LeftButton);
  struct Field {
    QLineEdit* edit;
    QString text;
  };
  const Field fields[] = {{control<QLineEdit>(*form, "StartEdit"), "-5.5"},
                          {control<QLineEdit>(*form, "LastEdit"), "7"},
                          {control<QLineEdit>(*form, "PointEdit"), "500"},
                          {control<QLineEdit>(*form, "RateEdit"), "12.5"},
                          {control<QLineEdit>(*form, "OutFileEdit"), "res.spc"}};
  for (const Field& field : fields) {
    field.edit->clear();
    QTest::keyClicks(field.edit, field.text);
  }
  QTest::mouseClick(control<QCheckBox>(*form, "DebugCheckBox"), Qt::LeftButton);
  const QString caption = shownCaption(*form);
  const QString dir = Dir;

  QTest::mouseClick(control<QPushButton>(*form, "CalcBtn"), Qt::LeftButton);
  // The box shows the system's message with a full stop added.
  QCOMPARE(rec_.errors, QStringList{QStringLiteral("指定されたファイルが見つかりません.")});
  QCOMPARE(rec_.boxTitles, QStringList{applicationTitle()});
  for (const Field& field : fields) QCOMPARE(field.edit->text(), field.text);
  QCOMPARE(control<QLineEdit>(*form, "InFileEdit")->text(), QStringLiteral("missing.dat"));
  QVERIFY(control<QCheckBox>(*form, "DebugCheckBox")->isChecked());
  QCOMPARE(control<TRadioGroup>(*form, "OutStyleGrp")->ItemIndex(), 1);
  QCOMPARE(Dir, dir);
  QCOMPARE(shownCaption(*form), caption);
  QVERIFY(!QFile::exists(work_->filePath(QStringLiteral("res.spc"))));

  // The window is ready for the next run.
  QVERIFY(
      QFile::copy(QStringLiteral(VORLAMM_SHIPPED_EXAMPLE), work_->filePath(QStringLiteral("missing.dat"))));
  QTest::mouseClick(control<QPushButton>(*form, "CalcBtn"), Qt::LeftButton);
  // Still the one error of the first run: the second added none.
  QCOMPARE(rec_.errors.size(), 1);
  QVERIFY(QFile::exists(work_->filePath(QStringLiteral("res.spc"))));
}

void TestMainForm::pointClamp_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<QStringList>("errors");
  QTest::addColumn<int>("outputLines");
  QTest::newRow("run goes on") << "-10.0" << QStringList() << 10000;
  // The point count is clamped before the start value is read, so the notice appears and the field
  // changes to 10000 even though the run then fails. No file is written, and fileLines() reports 0
  // lines for a missing one.
  QTest::newRow("run fails after the clamp")
      << "abc" << QStringList{QStringLiteral("'abc' は浮動小数点数ではありません.")} << 0;
}

void TestMainForm::pointClamp() {
  QFETCH(QString, start);
  QFETCH(QStringList, errors);
  QFETCH(int, outputLines);

  const QString spin = work_->filePath(QStringLiteral("Spin.dat"));
  QVERIFY(QFile::copy(QStringLiteral(VORLAMM_SHIPPED_EXAMPLE), spin));
  auto form = showForm();
  QVERIFY(form);
  chooseFile(*form, spin);
  control<QLineEdit>(*form, "StartEdit")->setText(start);
  control<QLineEdit>(*form, "PointEdit")->setText(QStringLiteral("20000"));
  QTest::mouseClick(control<QPushButton>(*form, "CalcBtn"), Qt::LeftButton);
  QCOMPARE(rec_.notices, QStringList{QStringLiteral("Max points is 10000")});
  QCOMPARE(rec_.errors, errors);
  // The notice comes before any error, so the first title is the notice's in both rows.
  QCOMPARE(rec_.boxTitles.first(), applicationTitle());
  QCOMPARE(control<QLineEdit>(*form, "PointEdit")->text(), QStringLiteral("10000"));
  QCOMPARE(control<QLineEdit>(*form, "StartEdit")->text(), start);
  QCOMPARE(fileLines(work_->filePath(QStringLiteral("Out.dat"))).size(), outputLines);
}

// What the user is shown for each kind that Thrower throws. A full stop is added to the message
// unless it already ends in one or in a blank; from a nested chain the innermost message is taken;
// anything that is no std::exception gets a fixed text.
void TestMainForm::escapedException_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("shown");
  QTest::newRow("I/O error") << 0 << "指定されたファイルが見つかりません.";
  QTest::newRow("innermost of a chain") << 1 << "ファイルへのアクセスが拒否されました.";
  QTest::newRow("ends in a full stop") << 2 << "ends in a full stop.";
  QTest::newRow("ends in a blank") << 3 << "ends in a blank ";
  QTest::newRow("not a std::exception") << 4 << "不明な例外が発生しました.";
}

void TestMainForm::escapedException() {
  QFETCH(int, kind);
  QFETCH(QString, shown);

  auto form = showForm();
  QVERIFY(form);
  control<QLineEdit>(*form, "StartEdit")->setText(QStringLiteral("typed"));
  Thrower thrower(kind);
  QEvent event(QEvent::User);
  // sendEvent() delivers the event before it returns, through the application's notify(), so the
  // box has been recorded by the next line.
  QCoreApplication::sendEvent(&thrower, &event);  // returns: nothing crosses the loop
  QCOMPARE(rec_.errors, QStringList{shown});
  QCOMPARE(rec_.boxTitles, QStringList{applicationTitle()});
  QCOMPARE(control<QLineEdit>(*form, "StartEdit")->text(), QStringLiteral("typed"));
  // The program goes on: the window still answers.
  QTest::mouseClick(control<TRadioGroup>(*form, "OutStyleGrp")->item(1), Qt::LeftButton);
  QCOMPARE(control<QLineEdit>(*form, "OutFileEdit")->text(), QStringLiteral("Out.spc"));
}

void TestMainForm::realBoxes_data() {
  QTest::addColumn<bool>("error");
  QTest::addColumn<int>("icon");
  QTest::newRow("error box") << true << int(QMessageBox::Critical);
  QTest::newRow("notice box") << false << int(QMessageBox::NoIcon);
}

// Shows the real modal boxes and answers them from a timer. The call that opens a box does not
// return until the box is closed, so the timer has to be running beforehand; it fires inside the
// box's own event loop.
void TestMainForm::realBoxes() {
  QFETCH(bool, error);
  QFETCH(int, icon);

  dialogs() = realDialogs();
  struct Seen {
    QString title, text;
    // No QMessageBox icon has the value -1, while NoIcon is 0. If no box was seen, the notice row
    // therefore fails as well.
    int icon = -1;
    QStringList buttons;
  } seen;
  QTimer answer;
  answer.setInterval(10);
  connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The box may not be up at the first tick; the next one, 10 ms later, looks again.
    if (!box) return;
    // Everything is read before the click below, which closes the box.
    seen = {box->windowTitle(), box->text(), int(box->icon()), {}};
    for (QAbstractButton* button : box->buttons()) seen.buttons.append(button->text());
    box->button(QMessageBox::Ok)->click();
  });
  answer.start();
  const QString text = QStringLiteral("0 による浮動小数点数除算.");
  if (error) {
    showErrorBox(text);
  } else {
    showNoticeBox(text);
  }
  QCOMPARE(seen.title, applicationTitle());
  QCOMPARE(seen.text, text);
  QCOMPARE(seen.icon, icon);
  QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
}

// The order of choice for the help: the installed page, then the page beside the executable, then
// the compiled help file. The last is expected although the test creates no such file.
void TestMainForm::helpFile_data() {
  QTest::addColumn<QStringList>("pages");  // HTML start pages made before the click
  QTest::addColumn<QString>("opened");     // relative to the executable's folder
  const QString installed = QStringLiteral(VORLAMM_DOC_FROM_BIN "/help/index.html");
  QTest::newRow("no HTML help: the compiled help file") << QStringList{} << "Vorlamm.chm";
  QTest::newRow("a build folder: the page beside the executable")
      << QStringList{"help/index.html"} << "help/index.html";
  QTest::newRow("an installed copy: the installed page") << QStringList{installed} << installed;
  QTest::newRow("both: the installed page") << QStringList{"help/index.html", installed} << installed;
}

void TestMainForm::helpFile() {
  QFETCH(QStringList, pages);
  QFETCH(QString, opened);
  // The pages are made beside this test's executable and removed again.
  struct Pages {
    QStringList made;
    // A failed QVERIFY returns from the test at once; the destructor still removes the pages, so
    // they cannot change which help the next row opens.
    ~Pages() {
      for (const QString& page : made) QFile::remove(page);
    }
  } made;
  for (const QString& page : pages) {
    const QString path = exeFolder() + page;
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Noted once the file could be opened, so the destructor removes just what was created here.
    made.made.append(path);
  }

  auto form = showForm();
  QVERIFY(form);
  QTest::mouseClick(control<QPushButton>(*form, "HelpBttn"), Qt::LeftButton);
  // The replaced viewer records the address instead of opening it. cleanPath() resolves any ".."
  // in the path, so the window must hand over the resolved form too.
  QCOMPARE(rec_.helps, QList<QUrl>{QUrl::fromLocalFile(QDir::cleanPath(exeFolder() + opened))});
  QVERIFY(rec_.errors.isEmpty() && rec_.notices.isEmpty());
}

// The title is the file name up to its first dot, with the first letter kept as it is and the rest
// in lower case: "VORLAMM.EXE" gives "Vorlamm", "vORLAMM" gives "vorlamm".
void TestMainForm::applicationTitleRule_data() {
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<QString>("title");
  QTest::newRow("Windows name") << "Vorlamm.exe"
                                << "Vorlamm";
  QTest::newRow("upper case") << "VORLAMM.EXE"
                              << "Vorlamm";
  QTest::newRow("no extension") << "Vorlamm"
                                << "Vorlamm";
  QTest::newRow("first letter kept") << "vORLAMM"
                                     << "vorlamm";
  QTest::newRow("up to the first dot") << "Vorlamm.1.exe"
                                       << "Vorlamm";
  QTest::newRow("one letter") << "v.exe"
                              << "v";
}

void TestMainForm::applicationTitleRule() {
  QFETCH(QString, fileName);
  QFETCH(QString, title);
  QCOMPARE(applicationTitleFor(fileName), title);
}

void TestMainForm::storedValuesShownAtStart_data() {
  QTest::addColumn<QByteArray>("ini");
  QTest::addColumn<int>("itemIndex");
  QTest::addColumn<QString>("outName");
  // Values shared by all rows. The rate "abc" is no number on purpose: stored texts are shown
  // unchanged and without an error.
  const QByteArray fields =
      "[File]\r\nDirectory=/srv/spectra\r\nIn-file=cyclo.dat\r\nOut-file=out.dat\r\n"
      "[Freq.]\r\nStart=-2.5\r\nLast=12\r\nRate=abc\r\n[Calc.]\r\nPoint=4096\r\n";
  QTest::newRow("XY data") << fields + "[Btn]\r\nFile type=0\r\n" << 0 << "out.dat";
  // A stored spc style renames the output at the start just as a click on the item would, so
  // "out.dat" appears as "out.spc".
  QTest::newRow("spc file renames the output") << fields + "[Btn]\r\nFile type=1\r\n" << 1 << "out.spc";
  // A stored index that matches no item, here -9, leaves the group without a selection (-1) and
  // the output name untouched.
  QTest::newRow("no item selected") << fields + "[Btn]\r\nFile type=-9\r\n" << -1 << "out.dat";
}

void TestMainForm::storedValuesShownAtStart() {
  QFETCH(QByteArray, ini);
  QFETCH(int, itemIndex);
  QFETCH(QString, outName);

  QFile file(settingsPath());
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(ini);
  // Closing writes out what is still buffered, so that the window made next reads the complete
  // file.
  file.close();

  auto form = showForm();
  QVERIFY(form);
  QCOMPARE(Dir, QStringLiteral("/srv/spectra"));
  QCOMPARE(shownCaption(*form), Dir);
  QCOMPARE(control<QLineEdit>(*form, "InFileEdit")->text(), QStringLiteral("cyclo.dat"));
  QCOMPARE(control<QLineEdit>(*form, "OutFileEdit")->text(), outName);
  QCOMPARE(control<QLineEdit>(*form, "StartEdit")->text(), QStringLiteral("-2.5"));
  QCOMPARE(control<QLineEdit>(*form, "LastEdit")->text(), QStringLiteral("12"));
  QCOMPARE(control<QLineEdit>(*form, "RateEdit")->text(), QStringLiteral("abc"));
  QCOMPARE(control<QLineEdit>(*form, "PointEdit")->text(), QStringLiteral("4096"));
  QCOMPARE(control<TRadioGroup>(*form, "OutStyleGrp")->ItemIndex(), itemIndex);
  QVERIFY(rec_.errors.isEmpty());
}

// Closing writes the settings and a second window reads them back. The folder has a blank in its
// name, to show that such a path survives the round trip.
void TestMainForm::closeStoresEveryField() {
  auto form = showForm();
  QVERIFY(form);
  chooseFile(*form, QStringLiteral("/data/run 1/mix.dat"));
  QTest::mouseClick(control<TRadioGroup>(*form, "OutStyleGrp")->item(1), Qt::LeftButton);
  const QString texts[] = {"-3", "9.5", "2048", "100", "result.spc"};
  QLineEdit* const edits[] = {control<QLineEdit>(*form, "StartEdit"), control<QLineEdit>(*form, "LastEdit"),
                              control<QLineEdit>(*form, "PointEdit"), control<QLineEdit>(*form, "RateEdit"),
                              control<QLineEdit>(*form, "OutFileEdit")};
  // Set after the click on the spc item, because that click rewrites the extension of the output
  // name.
  for (int i = 0; i < 5; ++i) edits[i]->setText(texts[i]);
  QVERIFY(form->close());
  QVERIFY(QFile::exists(settingsPath()));
  // The first window is destroyed before the second is made, so the values checked below are shown
  // by a new window.
  form.reset();

  auto next = showForm();
  QVERIFY(next);
  QCOMPARE(Dir, QStringLiteral("/data/run 1"));
  QCOMPARE(shownCaption(*next), Dir);
  QCOMPARE(control<QLineEdit>(*next, "InFileEdit")->text(), QStringLiteral("mix.dat"));
  QLineEdit* const nextEdits[] = {
      control<QLineEdit>(*next, "StartEdit"), control<QLineEdit>(*next, "LastEdit"),
      control<QLineEdit>(*next, "PointEdit"), control<QLineEdit>(*next, "RateEdit"),
      control<QLineEdit>(*next, "OutFileEdit")};
  for (int i = 0; i < 5; ++i) QCOMPARE(nextEdits[i]->text(), texts[i]);
  QCOMPARE(control<TRadioGroup>(*next, "OutStyleGrp")->ItemIndex(), 1);
  QVERIFY(rec_.errors.isEmpty());
}

// When the settings cannot be written, the window refuses to close, so that what was typed is not
// lost, and it closes normally once the obstacle is gone.
void TestMainForm::failedSaveKeepsWindowOpen() {
  // A folder where the settings file should be: not writable, even for root.
  QVERIFY(QDir().mkpath(settingsPath()));
  auto form = showForm();
  QVERIFY(form);
  control<QLineEdit>(*form, "StartEdit")->clear();
  QTest::keyClicks(control<QLineEdit>(*form, "StartEdit"), QStringLiteral("-7.25"));
  // Selecting from code renames the output as a click does; the loop below expects "Out.spc".
  control<TRadioGroup>(*form, "OutStyleGrp")->setItemIndex(1);

  const QString message = settingsPath() + QStringLiteral(" に書き込めません.");
  // Two attempts, because a failed one must not make the next pass silently: each has to report
  // its own error and leave the window open.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    // close() returns false when the window rejects the close event.
    QVERIFY(!form->close());
    QCOMPARE(rec_.errors.size(), attempt);
    QCOMPARE(rec_.errors.last(), message);
    QVERIFY(form->isVisible());
    QCOMPARE(control<QLineEdit>(*form, "StartEdit")->text(), QStringLiteral("-7.25"));
    QCOMPARE(control<QLineEdit>(*form, "OutFileEdit")->text(), QStringLiteral("Out.spc"));
  }

  QVERIFY(QDir(settingsPath()).removeRecursively());
  QVERIFY(form->close());
  QVERIFY(!form->isVisible());
  // Still the two errors from the loop: the successful close reported nothing.
  QCOMPARE(rec_.errors.size(), 2);
  // Read back through the program's own loader, to show that the close which succeeded stored the
  // fields as they stood.
  WindowSettings stored = loadSettings(settingsPath().toStdString(), WindowSettings{});
  QCOMPARE(QString::fromStdString(stored.fields.start), QStringLiteral("-7.25"));
  QCOMPARE(stored.fields.outStyle, 1);
}

// Written out because QTEST_MAIN would create a plain QApplication, while escapedException() needs
// the program's own class to catch what a handler throws. The application object has to exist
// before any widget or font is used, and the fonts are registered before the first window asks for
// them. The exit code comes from qExec(), which returns 0 when all tests pass.
int main(int argc, char** argv) {
  Application app(argc, argv);
  registerWindowFonts();
  TestMainForm test;
  return QTest::qExec(&test, argc, argv);
}

#include "main_form_test.moc"
