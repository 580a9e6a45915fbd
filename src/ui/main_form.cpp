/*
 * Builds the window at fixed pixel positions, carries its contents to and from the stored
 * settings, and starts a calculation with the typed texts. Construction shows default fields,
 * connects the signals and then lets FormCreate load the stored values; closing writes them back
 * through FormClose. The fields travel together as one WindowFields, through showFields into the
 * controls and through fields() out of them. The global Dir is shared state: FormCreate and
 * FileBtnClick set it, while the run, the file dialog and the stored settings read it.
 */
#include "ui/main_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>

#include "core/calc_run.h"
#include "core/notifier.h"
#include "files/path_operations.h"
#include "settings/settings_location.h"
#include "settings/window_settings.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/radio_group.h"
#include "ui/resources.h"

namespace vorlamm {

TMainForm* MainForm = nullptr;
QString Dir;

namespace {

// Shows a run's notices in the notice box and waits until it is closed.
class NoticeBoxNotifier : public Notifier {
 public:
  void notice(const std::string& text) override { showNoticeBox(QString::fromStdString(text)); }
};

QFont fontOf(const char* family, int pixelHeight) {
  QFont font(QString::fromLatin1(family));
  // A size in pixels, not points, keeps the text in proportion to the fixed pixel geometry at
  // whatever resolution the screen reports.
  font.setPixelSize(pixelHeight);
  return font;
}

// The face most of the controls use: Tahoma with a character height of 19 pixels.
QFont fieldFont() { return fontOf("Tahoma", 19); }

// Returns the control in its own type, so a new control can be placed and assigned in one
// expression. The position counts from the parent's top left corner.
template <class Control>
Control* place(Control* control, const char* name, int left, int top, int width, int height) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(left, top, width, height);
  return control;
}

QLabel* label(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
              int height, const QFont& font) {
  auto* control = place(new QLabel(QString::fromUtf8(caption), parent), name, left, top, width, height);
  control->setFont(font);
  return control;
}

QLineEdit* edit(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* control = place(new QLineEdit(parent), name, left, top, width, height);
  control->setFont(fieldFont());
  return control;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                    int height) {
  auto* control = place(new QPushButton(QString::fromUtf8(caption), parent), name, left, top, width, height);
  // No button is the window's default: Enter in a field starts nothing.
  control->setAutoDefault(false);
  control->setDefault(false);
  return control;
}

// Returns a text as a window title shows it: Qt reads "[*]" as the place of the
// modified mark, and shows a doubled one as the text itself.
QString literalTitle(QString text) { return text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")); }

// The std::string holds UTF-8, which QString::fromStdString reads back, so Japanese names survive
// the way through the path functions.
std::string toStd(const QString& text) { return text.toStdString(); }

}  // namespace

SettingsLocation settingsLocation() {
  const std::string exe = toStd(executablePath());
#ifdef _WIN32
  constexpr auto kUserFolder = QStandardPaths::AppDataLocation;  // the roaming one
#else
  constexpr auto kUserFolder = QStandardPaths::AppConfigLocation;
#endif
  // Takes only the file name from the path beside the executable, so the settings file has the
  // same name in either folder.
  const std::string userFile =
      toStd(QDir::toNativeSeparators(QStandardPaths::writableLocation(kUserFolder))) +
      std::string(kPlatformSeparators.folder) + ExtractFileName(settingsPathFor(exe));
  return settingsLocationFor(exe, canCreateFilesIn(ExtractFileDir(exe)), userFile);
}

// Qt gives this path with "/" on Windows too; converting it here puts Dir and the caption in
// native form.
QString executablePath() { return QDir::toNativeSeparators(QCoreApplication::applicationFilePath()); }

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainForm"));
  // Controls that get no font of their own, such as the Debug box and the help button, inherit
  // this one.
  setFont(fontOf("Tahoma", 13));
  resize(390, 246);
  createControls();
  // Runs after createControls because it writes to the controls. An error is shown here and not
  // thrown, so the window still opens; if loading failed, it keeps the first-start fields.
  runHandler([this] { FormCreate(); });
}

void TMainForm::createControls() {
  CalcBtn = button(this, "CalcBtn", "Calc!", 208, 193, 101, 49);
  CalcBtn->setFont(fieldFont());
  StartEdit = edit(this, "StartEdit", 87, 45, 72, 31);
  Label1 = label(this, "Label1", "Calc for ", 12, 48, 69, 23, fieldFont());
  LastEdit = edit(this, "LastEdit", 185, 45, 67, 31);
  Label2 = label(this, "Label2", "~", 165, 48, 14, 23, fieldFont());
  Label4 = label(this, "Label4", "Total calc point", 13, 85, 127, 23, fieldFont());
  PointEdit = edit(this, "PointEdit", 165, 82, 76, 31);
  Label6 = label(this, "Label6", "OutPut filename =", 13, 160, 151, 22, fontOf("Arial", 19));
  OutFileEdit = edit(this, "OutFileEdit", 165, 156, 222, 31);
  Label7 = label(this, "Label7", "1->2 rate (Hz)", 13, 122, 121, 23, fieldFont());
  RateEdit = edit(this, "RateEdit", 165, 119, 121, 31);
  Label8 = label(this, "Label8", "Spin-system file =", 8, 10, 151, 23, fieldFont());
  InFileEdit = edit(this, "InFileEdit", 165, 8, 180, 31);
  OutStyleGrp = new TRadioGroup(QStringLiteral(" Ascii output style "),
                                {QStringLiteral("XY data"), QStringLiteral("spc file")}, 2, this);
  // The group arranges its items again after a change of font or of size, so this call and the
  // next may come in either order.
  OutStyleGrp->setFont(fontOf("Tahoma", 16));
  place(OutStyleGrp, "OutStyleGrp", 13, 193, 189, 49);
  FileBtn = button(this, "FileBtn", "", 345, 7, 45, 33);
  FileBtn->setIcon(folderPicture());
  FileBtn->setIconSize(QSize(32, 32));
  // The button shows only a picture; a screen reader says what it does.
  FileBtn->setAccessibleName(QStringLiteral("Choose the spin-system file"));
  DebugCheckBox = place(new QCheckBox(QStringLiteral("Debug"), this), "DebugCheckBox", 315, 221, 67, 17);
  Label3 = label(this, "Label3", "ppm", 258, 48, 38, 23, fieldFont());
  HelpBttn = button(this, "HelpBttn", "Help File", 315, 193, 67, 25);
  showFields(WindowFields{});  // the first-start values, before any handler is connected

  // Labels take no focus; the focus chain is the tab order, OutFileEdit before RateEdit.
  QWidget* const tabOrder[] = {CalcBtn,
                               StartEdit,
                               LastEdit,
                               PointEdit,
                               OutFileEdit,
                               RateEdit,
                               InFileEdit,
                               OutStyleGrp->item(0),
                               OutStyleGrp->item(1),
                               FileBtn,
                               DebugCheckBox,
                               HelpBttn};
  // Each call puts the second control right after the first, so the pairs must go from front to
  // back; 12 controls take 11 calls.
  for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) {
    setTabOrder(tabOrder[i], tabOrder[i + 1]);
  }
  CalcBtn->setFocus();

  connect(CalcBtn, &QPushButton::clicked, this, [this] { runHandler([this] { CalcBtnClick(); }); });
  connect(FileBtn, &QPushButton::clicked, this, [this] { runHandler([this] { FileBtnClick(); }); });
  connect(HelpBttn, &QPushButton::clicked, this, [this] { runHandler([this] { HelpBttnClick(); }); });
  connect(OutStyleGrp, &TRadioGroup::itemSelected, this,
          [this] { runHandler([this] { OutStyleGrpClick(); }); });
}

void TMainForm::setCaption(const QString& text) { setWindowTitle(literalTitle(text)); }

void TMainForm::FormCreate() {
  const std::string exe = toStd(executablePath());
  // Set before the steps that can throw, so Dir names a folder even when the settings cannot be
  // loaded.
  Dir = QString::fromStdString(ExtractFilePath(exe));

  // Only Dir is filled in; the fields keep the first-start values they are constructed with.
  WindowSettings defaults;
  defaults.Dir = toStd(Dir);
  const SettingsLocation location = settingsLocation();
  seedSettings(location);
  const WindowSettings stored = loadSettings(location.file, defaults);
  Dir = QString::fromStdString(stored.Dir);
  showFields(stored.fields);
  setCaption(Dir);
}

// The output name must be set before the style. Selecting another item runs OutStyleGrpClick,
// which rewrites the extension of the name shown at that moment: with item 0 selected before, a
// stored "a.txt" and style 1 end as "a.spc". Selecting the item already selected sends no signal
// and leaves the name as stored.
void TMainForm::showFields(const WindowFields& fields) {
  InFileEdit->setText(QString::fromStdString(fields.inFile));
  OutFileEdit->setText(QString::fromStdString(fields.outFile));
  StartEdit->setText(QString::fromStdString(fields.start));
  LastEdit->setText(QString::fromStdString(fields.last));
  RateEdit->setText(QString::fromStdString(fields.rate));
  PointEdit->setText(QString::fromStdString(fields.point));
  DebugCheckBox->setChecked(fields.debug);
  // Selecting item 1 runs OutStyleGrpClick, which gives the shown output name ".spc".
  OutStyleGrp->setItemIndex(fields.outStyle);
}

// Counterpart of showFields: a field added to one must be added to the other, or it is lost
// between sessions. Texts are taken as typed, without trimming or number checks, and outStyle is
// -1 when no item is selected.
WindowFields TMainForm::fields() const {
  WindowFields fields;
  fields.inFile = toStd(InFileEdit->text());
  fields.outFile = toStd(OutFileEdit->text());
  fields.start = toStd(StartEdit->text());
  fields.last = toStd(LastEdit->text());
  fields.rate = toStd(RateEdit->text());
  fields.point = toStd(PointEdit->text());
  fields.outStyle = OutStyleGrp->ItemIndex();
  fields.debug = DebugCheckBox->isChecked();
  return fields;
}

// Runs at each attempt to close, so after a failure the user can try again by closing once more.
// The location is worked out anew, not kept from FormCreate.
void TMainForm::FormClose() {
  const SettingsLocation location = settingsLocation();
  prepareSettingsFolder(location);
  saveSettings(location.file, WindowSettings{toStd(Dir), fields()});
}

// Does not use runHandler, which would show the error but give no sign that the close must be
// refused.
void TMainForm::closeEvent(QCloseEvent* event) {
  try {
    FormClose();
  } catch (...) {
    // A close event arrives accepted, so keeping the window open takes an explicit refusal.
    event->ignore();
    Application::showException(std::current_exception());
    return;
  }
  event->accept();
}

void TMainForm::CalcBtnClick() {
  // These are copies of the window's texts; what the run changes in them reaches the window only
  // through writeBackPoints.
  RunInputs inputs{toStd(Dir), fields(), toStd(QLocale().decimalPoint())};

  // The run may clamp the point count, also when it fails afterwards; the field shows
  // the clamped text either way. Setting an unchanged text would only lose the undo list.
  auto writeBackPoints = [&] {
    QString points = QString::fromStdString(inputs.fields.point);
    if (points != PointEdit->text()) PointEdit->setText(points);
  };
  NoticeBoxNotifier notifier;
  try {
    // The inputs and the notifier live on this stack frame, so the run must be finished with both
    // when it returns.
    calculationRun(inputs, notifier);
  } catch (...) {
    // Done before rethrowing, so the field already shows the clamped count when runHandler puts up
    // the error box.
    writeBackPoints();
    throw;
  }
  writeBackPoints();
}

void TMainForm::FileBtnClick() {
  // TOpenDialog turns this into Qt's form, "spin system (*.dat)".
  OpenFileDialog.Filter = QStringLiteral("spin system|*.dat");
  OpenFileDialog.InitialDir = Dir;
  OpenFileDialog.FilterIndex = 1;
  OpenFileDialog.Title = QStringLiteral("Spn data file");
  // On cancel nothing below runs, so Dir, the input name and the caption stay as they were.
  if (!OpenFileDialog.Execute(this)) return;
  const std::string path = toStd(OpenFileDialog.FileName);
  // Splits the chosen path: "/data/abc.dat" gives Dir "/data" and the input name "abc.dat". A run
  // gets the two separately, so they must change together.
  Dir = QString::fromStdString(ExtractFileDir(path));
  // Execute left the full path here; the bare name is what the next opening offers, inside
  // InitialDir.
  OpenFileDialog.FileName = QString::fromStdString(ExtractFileName(path));
  InFileEdit->setText(OpenFileDialog.FileName);
  setCaption(Dir);
}

void TMainForm::OutStyleGrpClick() {
  // An index other than 1, including -1 for no selection, gives ".dat".
  const char* Ext = OutStyleGrp->ItemIndex() == 1 ? ".spc" : ".dat";
  OutFileEdit->setText(QString::fromStdString(ChangeFileExt(toStd(OutFileEdit->text()), Ext)));
}

void TMainForm::HelpBttnClick() { dialogs().openHelp(helpLocation()); }

QUrl helpLocation() {
  // The folder must end in a separator, because the names below are appended to it directly.
  const QString folder = QString::fromStdString(ExtractFilePath(toStd(executablePath())));
#ifndef _WIN32
  // A desktop may have no viewer for compiled help, but it always has a browser.
  const QString pages[] = {folder + QStringLiteral(VORLAMM_DOC_FROM_BIN "/help/index.html"),
                           folder + QStringLiteral("help/index.html")};
  for (const QString& page : pages) {
    // The first page that exists wins; cleanPath removes ".." steps that a relative documentation
    // path can bring in.
    if (QFileInfo::exists(page)) return QUrl::fromLocalFile(QDir::cleanPath(page));
  }
#endif
  // Returned without checking that the file exists.
  return QUrl::fromLocalFile(folder + QStringLiteral("Vorlamm.chm"));
}

}  // namespace vorlamm
