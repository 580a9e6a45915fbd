// The program's main sequence: the application object, the window, the event loop.

#include "ui/application.h"
#include "ui/main_form.h"
#include "ui/resources.h"

int main(int argc, char** argv) {
  vorlamm::Application app(argc, argv);
  vorlamm::registerWindowFonts();
  // The icon of the window and of its taskbar button, which shows the window's caption.
  vorlamm::Application::setWindowIcon(vorlamm::applicationIcon());

  // Creating the window runs FormCreate; an error there is shown and start-up goes on.
  vorlamm::TMainForm form;
  vorlamm::MainForm = &form;
  form.show();

  // Closing the window, once FormClose lets it close, ends the loop and the program.
  int status = vorlamm::Application::exec();
  vorlamm::MainForm = nullptr;
  return status;
}
