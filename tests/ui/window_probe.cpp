// Starts a windowed program under an X server, waits until its top-level window is
// mapped and painted, optionally checks its title and saves a picture of it, then asks
// it to close as a window manager would (WM_DELETE_WINDOW) and waits for a clean exit.
//
//   window_probe [--expect-title TEXT] [--screenshot FILE] -- PROGRAM [ARGS...]
//
// Prints how long the window took from the start of the program to its first paint.
// Exits 0 when the program showed its window and ended with status 0 after the close.

// Qt first: Xlib defines macros (Status, None, Bool) that Qt's headers refuse to follow.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;
// One budget, counted from just before the fork, covers both the wait for the window and the wait
// for its first paint. A window mapped after 20 s has 10 s left to be painted.
constexpr auto kWindowTimeout = std::chrono::seconds(30);
constexpr auto kExitTimeout = std::chrono::seconds(10);
// Short, because this sleep adds to the error of the printed times.
constexpr auto kPoll = std::chrono::milliseconds(2);

long elapsedMs(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Reads the process id a client has stored on its window. Empty when the property is absent or is
// not a single 32-bit CARDINAL.
std::optional<unsigned long> windowPid(Display* display, Window window) {
  Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::optional<unsigned long> pid;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && count == 1 && format == 32) {
    // Xlib hands out format 32 items as C longs, even where a long has 64 bits, so the cast must
    // be to unsigned long and not to a 32-bit type.
    pid = *reinterpret_cast<unsigned long*>(data);
  }
  if (data) XFree(data);
  return pid;
}

// Returns the viewable top-level window of process `pid`, if there is one yet.
std::optional<Window> findWindow(Display* display, pid_t pid) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    return std::nullopt;
  }
  std::optional<Window> found;
  // Only direct children of the root are examined, so the client's window must not have been
  // reparented into a window manager's frame. The children come in stacking order, bottom first,
  // and the first match wins.
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    // Override-redirect windows are popups such as menus and tooltips, not the main window.
    if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
    // An empty optional never equals a value, so windows without a pid are skipped here too.
    if (windowPid(display, children[i]) == static_cast<unsigned long>(pid)) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// Copies the window's current pixels from the server. A failed read gives a null image, which
// looksPainted counts as unpainted, so the polling loop in main tries again.
QImage windowImage(Display* display, Window window) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return {};
  QImage result(attributes.width, attributes.height, QImage::Format_RGB32);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      // Format_RGB32 expects 0xFFRRGGBB, so the top byte is filled in. The other bits are taken as
      // they are, which relies on a visual with 8-bit red, green and blue in that order.
      result.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u);
    }
  }
  XDestroyImage(image);
  return result;
}

// A window counts as painted once it shows several colours: background, frames, text.
bool looksPainted(const QImage& image) {
  // Sampling every third pixel both ways reads about a ninth of the image: 300x200 gives 100 x 67
  // = 6700 samples.
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  }
  return colours.size() >= 4;
}

std::string windowTitle(Display* display, Window window) {
  Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  // The length is in 32-bit units, so up to 16384 bytes are read. A missing title, or one of
  // another type, comes back as an empty string.
  if (XGetWindowProperty(display, window, nameAtom, 0, 4096, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return title;
}

void sendDeleteWindow(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  // waitForExit makes no X calls, so without the flush the request could stay in Xlib's buffer
  // until the timeout.
  XFlush(display);
}

// Polls for the child and reaps it. An empty result means no exit was seen in time, so the caller
// still has a process to kill.
std::optional<int> waitForExit(pid_t pid, std::chrono::seconds timeout) {
  Clock::time_point start = Clock::now();
  while (Clock::now() - start < timeout) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // Death by a signal is reported as shells do it: signal 11 gives 139, so it can't pass for
      // status 0.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

int fail(pid_t pid, const char* message) {
  std::fprintf(stderr, "window_probe: %s\n", message);
  // Pass 0 when there is no child or it has already been reaped. The check matters because kill
  // with pid 0 would signal the probe's own process group.
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> expectedTitle;
  std::optional<std::string> screenshot;
  int first = 1;
  // Leaves `first` at the program's index: for `--expect-title T -- prog` it ends at 4. An option
  // without its value falls through to the usage message.
  for (; first < argc; ++first) {
    if (std::strcmp(argv[first], "--") == 0) {
      ++first;
      break;
    }
    if (std::strcmp(argv[first], "--expect-title") == 0 && first + 1 < argc) {
      expectedTitle = argv[++first];
    } else if (std::strcmp(argv[first], "--screenshot") == 0 && first + 1 < argc) {
      screenshot = argv[++first];
    } else {
      std::fprintf(stderr, "usage: window_probe [--expect-title T] [--screenshot F] -- PROGRAM...\n");
      return 2;
    }
  }
  if (first >= argc) return fail(0, "no program given");

  Display* display = XOpenDisplay(nullptr);
  if (!display) return fail(0, "cannot open the X display (is DISPLAY set?)");

  const Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) return fail(0, "fork failed");
  if (pid == 0) {
    // argv ends with a null pointer, so its tail serves directly as the child's argument list.
    // execv does not search PATH.
    execv(argv[first], argv + first);
    std::perror("window_probe: exec");
    // _exit keeps the child from running exit handlers and flushing stdio buffers inherited from
    // the parent.
    _exit(127);
  }

  std::optional<Window> window;
  while (!(window = findWindow(display, pid))) {
    if (Clock::now() - start > kWindowTimeout) return fail(pid, "no window appeared");
    // This waitpid has reaped the child, so fail gets 0: the pid may already belong to another
    // process.
    if (waitpid(pid, nullptr, WNOHANG) == pid) return fail(0, "the program ended early");
    std::this_thread::sleep_for(kPoll);
  }
  const long mappedMs = elapsedMs(start);
  QImage image;
  while (!looksPainted(image = windowImage(display, *window))) {
    if (Clock::now() - start > kWindowTimeout) return fail(pid, "the window was never painted");
    std::this_thread::sleep_for(kPoll);
  }
  std::printf("window mapped after %ld ms, first paint after %ld ms\n", mappedMs, elapsedMs(start));

  if (expectedTitle) {
    std::string title = windowTitle(display, *window);
    if (title != *expectedTitle) {
      std::fprintf(stderr, "window_probe: title \"%s\", expected \"%s\"\n", title.c_str(),
                   expectedTitle->c_str());
      return fail(pid, "wrong title");
    }
  }
  if (screenshot) {
    // Give the last repaints a moment, then take the picture as the user would see it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The file name's extension selects the image format.
    if (!windowImage(display, *window).save(QString::fromStdString(*screenshot))) {
      return fail(pid, "cannot save the screenshot");
    }
  }

  sendDeleteWindow(display, *window);
  std::optional<int> status = waitForExit(pid, kExitTimeout);
  // The connection is no longer needed, since fail works on the process alone.
  XCloseDisplay(display);
  if (!status) return fail(pid, "the program did not end after the close request");
  if (*status != 0) {
    std::fprintf(stderr, "window_probe: the program ended with status %d\n", *status);
    return 1;
  }
  return 0;
}
