#pragma once
// The program's one window: the fields of a calculation run, the choice of the
// spin-system file and of the output style, and the buttons that start a run and open
// the help file.

#include <QString>
#include <QUrl>
#include <QWidget>

#include "settings/settings_location.h"
#include "settings/window_settings.h"
#include "ui/open_dialog.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vorlamm {

class TRadioGroup;

class TMainForm : public QWidget {
  Q_OBJECT

 public:
  // Builds the controls at their places and runs FormCreate.
  explicit TMainForm(QWidget* parent = nullptr);

  // Runs one calculation with the window's texts, writing back the clamped point count.
  void CalcBtnClick();
  // Gives the output name the extension of the selected output style.
  void OutStyleGrpClick();
  // Sets Dir to the executable's folder, loads the stored fields and shows Dir.
  void FormCreate();
  // Stores the fields; throws when they cannot be stored, which keeps the window open.
  void FormClose();
  // Lets the user choose the spin-system file, which sets Dir and the input name.
  void FileBtnClick();
  // Opens the help: its HTML start page where one is installed or lies beside the
  // executable (not on Windows), otherwise the compiled help file beside the executable.
  void HelpBttnClick();

 protected:
  // Runs FormClose; when it throws, the error box is shown and the window stays open.
  void closeEvent(QCloseEvent* event) override;

 private:
  void createControls();
  void setCaption(const QString& text);
  // Shows the texts, the output style and the Debug box of `fields`.
  void showFields(const WindowFields& fields);
  // Returns the six texts, the output style and the Debug box as the window holds them.
  WindowFields fields() const;

  // The controls, owned by the window; tests find them by object name.
  QPushButton* CalcBtn;
  QLineEdit* StartEdit;
  QLabel* Label1;
  QLineEdit* LastEdit;
  QLabel* Label2;
  QLabel* Label4;
  QLineEdit* PointEdit;
  QLabel* Label6;
  QLineEdit* OutFileEdit;
  QLabel* Label7;
  QLineEdit* RateEdit;
  QLabel* Label8;
  QLineEdit* InFileEdit;
  TRadioGroup* OutStyleGrp;
  TOpenDialog OpenFileDialog;
  QPushButton* FileBtn;
  QCheckBox* DebugCheckBox;
  QLabel* Label3;
  QPushButton* HelpBttn;
};

// The program's window, set by the main sequence.
extern TMainForm* MainForm;

// The working folder of the spin-system file, the output file and the debug listing.
extern QString Dir;

// Returns the running executable's full path with the platform's separators.
QString executablePath();

// Returns the help that the Help File button opens.
QUrl helpLocation();

// Returns where the window's settings live: beside the executable when its folder can be
// written, otherwise in the user's configuration folder.
SettingsLocation settingsLocation();

}  // namespace vorlamm
