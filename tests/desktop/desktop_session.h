// A desktop session for end-to-end runs of vireon: a private Xvfb server, the program started
// in a temporary folder, and the X requests a user's desktop would make (keys through
// xdotool, window pictures, the window manager's close request).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/paths.h"

namespace desktop {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline bool commandExists(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Polls until the condition holds or the time is up; returns the condition's last value.
inline bool waitFor(const std::function<bool()>& condition, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (condition()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// An Xvfb server on a display number it picks itself among the free ones, with a screen of
// the given size.
class XvfbServer {
 public:
  explicit XvfbServer(int width = 1024, int height = 768) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd reader = {fds[0], POLLIN, 0};
    char c;
    while (poll(&reader, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
    if (!name_.empty()) display_ = XOpenDisplay(name_.c_str());
    // Windows come and go while the tests look at them; a request about a window that has
    // just gone is no failure of the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XvfbServer() {
    if (display_) XCloseDisplay(display_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& name() const { return name_; }
  Display* display() const { return display_; }

  // Runs setxkbmap with its arguments on this display; true when it succeeded.
  bool setxkbmap(const std::string& arguments) const {
    const std::string command = "DISPLAY=" + name_ + " setxkbmap " + arguments;
    return std::system(command.c_str()) == 0;
  }

  // Runs xdotool with its arguments on this display; true when it succeeded.
  bool xdotool(const std::string& arguments) const {
    const std::string command = "DISPLAY=" + name_ + " xdotool " + arguments;
    return std::system(command.c_str()) == 0;
  }

  // The top-level window with this title, or 0.
  Window findWindow(const std::string& title) const {
    Window root;
    Window parent;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      return 0;
    }
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display_, children[i], &attributes) &&
          attributes.map_state == IsViewable && windowName(children[i]) == title) {
        found = children[i];
      }
    }
    if (children) XFree(children);
    return found;
  }

  // The window's title in UTF-8 (_NET_WM_NAME), else the bytes of its WM_NAME: SDL's message
  // boxes name themselves in UTF-8, GTK's windows in both.
  std::string windowName(Window window) const {
    Atom type;
    int format;
    unsigned long length;
    unsigned long after;
    unsigned char* value = nullptr;
    std::string name;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024,
                           False, XInternAtom(display_, "UTF8_STRING", False), &type, &format,
                           &length, &after, &value) == Success &&
        value && format == 8) {
      name.assign(reinterpret_cast<char*>(value), length);
    }
    if (value) XFree(value);
    XTextProperty text = {};
    if (name.empty() && XGetWMName(display_, window, &text) && text.value) {
      name.assign(reinterpret_cast<char*>(text.value), text.nitems);
    }
    if (text.value) XFree(text.value);
    return name;
  }

  Window waitForWindow(const std::string& title, double seconds) const {
    Window window = 0;
    waitFor([&] { return (window = findWindow(title)) != 0; }, seconds);
    return window;
  }

  // Width and height of the window's inside; 0 x 0 when it is gone.
  std::pair<int, int> windowSize(Window window) const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
  }

  void focus(Window window) const {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
  }

  // True while the window is on the screen.
  bool isShown(Window window) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
  }

  // True once the keyboard's input goes to the window.
  bool hasFocus(Window window) const {
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display_, &focused, &revert);
    return focused == window;
  }

  // What the window shows, 0x00RRGGBB, row by row from the top; empty when it cannot be read.
  std::vector<uint32_t> grab(Window window, int& width, int& height) const {
    const auto [w, h] = windowSize(window);
    width = w;
    height = h;
    std::vector<uint32_t> pixels;
    if (w == 0 || h == 0) return pixels;
    XImage* image = XGetImage(display_, window, 0, 0, w, h, AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        pixels[static_cast<size_t>(y) * w + x] = XGetPixel(image, x, y) & 0xFFFFFF;
      }
    }
    XDestroyImage(image);
    return pixels;
  }

  // What a window manager sends when the user closes the window.
  void requestClose(Window window) const {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

// The part of a window manager that takes a window to full screen and back when its program
// asks through _NET_WM_STATE, as desktops do; Xvfb has no window manager of its own. It
// watches the root window on a connection of its own, in a thread of its own.
class FullScreenResponder {
 public:
  explicit FullScreenResponder(const std::string& display) {
    display_ = XOpenDisplay(display.c_str());
    if (!display_) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
    thread_ = std::thread([this] { serve(); });
  }
  ~FullScreenResponder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_) XCloseDisplay(display_);
  }
  FullScreenResponder(const FullScreenResponder&) = delete;
  FullScreenResponder& operator=(const FullScreenResponder&) = delete;

 private:
  void serve() {
    const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
    const Atom fullScreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    while (!stop_) {
      if (!XPending(display_)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != ClientMessage || event.xclient.message_type != state) continue;
      const long* data = event.xclient.data.l;
      if (static_cast<Atom>(data[1]) != fullScreen && static_cast<Atom>(data[2]) != fullScreen) {
        continue;
      }
      const Window window = event.xclient.window;
      const bool on = data[0] == 1 || (data[0] == 2 && !full_);
      if (on && !full_) {
        Window root;
        unsigned border;
        unsigned depth;
        XGetGeometry(display_, window, &root, &saved_.x, &saved_.y, &saved_.width, &saved_.height,
                     &border, &depth);
        const Screen* screen = DefaultScreenOfDisplay(display_);
        XMoveResizeWindow(display_, window, 0, 0, WidthOfScreen(screen), HeightOfScreen(screen));
        XChangeProperty(display_, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&fullScreen), 1);
        full_ = true;
      } else if (!on && full_) {
        XMoveResizeWindow(display_, window, saved_.x, saved_.y, saved_.width, saved_.height);
        XDeleteProperty(display_, window, state);
        full_ = false;
      }
      XSync(display_, False);
    }
  }

  struct Geometry {
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
  };
  Display* display_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool full_ = false;
  Geometry saved_;
};

// Drops a file on the window as a file manager does, through the X drag-and-drop protocol
// (XDND): enter, position, drop, then the file's URI handed over as the selection. True once
// the window has said it finished with the drop.
inline bool dropFileOn(const XvfbServer& x, Window target, const fs::path& file) {
  Display* display = x.display();
  const auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
  const Atom uriList = atom("text/uri-list");
  const Atom selection = atom("XdndSelection");
  const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, selection, source, CurrentTime);
  const auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XSync(display, False);
  };
  // A point inside the window, in root coordinates.
  int rootX = 0;
  int rootY = 0;
  Window child;
  XTranslateCoordinates(display, target, DefaultRootWindow(display), 100, 100, &rootX, &rootY, &child);
  send("XdndEnter", 5L << 24, static_cast<long>(uriList), 0, 0);
  send("XdndPosition", 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
       static_cast<long>(atom("XdndActionCopy")));

  const std::string uri = "file://" + file.string() + "\r\n";
  bool accepted = false;
  bool dropped = false;
  bool finished = false;
  waitFor(
      [&] {
        while (XPending(display)) {
          XEvent event;
          XNextEvent(display, &event);
          if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus")) {
            accepted = event.xclient.data.l[1] & 1;
          } else if (event.type == ClientMessage &&
                     event.xclient.message_type == atom("XdndFinished")) {
            finished = true;
          } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply = {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = None;
            if (request.target == uriList) {
              XChangeProperty(display, request.requestor, request.property, uriList, 8,
                              PropModeReplace, reinterpret_cast<const unsigned char*>(uri.data()),
                              static_cast<int>(uri.size()));
              reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XSync(display, False);
          }
        }
        if (accepted && !dropped) {
          send("XdndDrop", 0, CurrentTime, 0, 0);
          dropped = true;
        }
        return finished;
      },
      20);
  XDestroyWindow(display, source);
  XSync(display, False);
  return accepted && finished;
}

// A temporary working folder with a CONFIG.CPC that names the shared ROM images.
class WorkFolder {
 public:
  WorkFolder() {
    path_ = makeShortTempDirectory();
    linkRoms(path_.string());
    std::ofstream config(path_ / "CONFIG.CPC");
    config << "Settings of the desktop test\n"
           << romSettings(path_.string()) << "#MULTIFACE  1\n"
           << "#SMALL_SCREEN  0\n";
  }
  ~WorkFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// build/bin/vireon running in a folder on a display; killed if it is still running at the end.
class ProgramRun {
 public:
  ProgramRun(const fs::path& folder, const std::string& display,
             const std::vector<std::string>& arguments,
             const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const std::string program = std::string(VIREON_BIN_DIR) + "/vireon";
    const std::string output = (folder / "vireon-output.txt").string();
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("DISPLAY", display.c_str(), 1);
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      const int log = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~ProgramRun() {
    if (pid_ > 0 && status_ == -1) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool started() const { return pid_ > 0; }

  // The exit status once the program has ended, -1 while it runs, -2 after a signal.
  int exitStatus() {
    if (status_ != -1 || pid_ <= 0) return status_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    return status_;
  }

  // Sends the signal to the program; 0 when it was sent.
  int signal(int number) const { return pid_ > 0 ? kill(pid_, number) : -1; }

  int waitForExit(double seconds) {
    waitFor([&] { return exitStatus() != -1; }, seconds);
    return exitStatus();
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Types the path into the GTK dialog's field and presses RETURN; true once the dialog has
// closed. GTK completes a path as it is typed and, slowed by a crowded folder on a loaded
// machine, may drop the keys that come meanwhile: while the dialog stays open the path is
// typed again over what the field holds. The location field (CONTROL+L) serves the file and
// folder choosers; a save dialog's name field has the keyboard already.
inline bool typePathInDialog(const XvfbServer& x, Window dialog, const fs::path& path,
                             bool locationField) {
  if (!dialog) return false;
  if (!waitFor([&] { x.focus(dialog); return x.hasFocus(dialog); }, 10)) return false;
  if (locationField && !x.xdotool("key ctrl+l")) return false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The field takes keys once the dialog has shown its folder, and a RETURN right after the
    // typing would go to the completion GTK offers meanwhile.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    x.focus(dialog);
    if (!x.xdotool("key ctrl+a") || !x.xdotool("type --delay 20 '" + path.string() + "'")) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!x.xdotool("key Return")) return false;
    if (waitFor([&] { return !x.isShown(dialog); }, 5)) return true;
  }
  return false;
}

// Answers the GTK file dialog "Ouvrir" with the path typed into its location field.
inline bool openInDialog(const XvfbServer& x, const fs::path& path) {
  return typePathInDialog(x, x.waitForWindow("Ouvrir", 20), path, true);
}

// Skips the test when the desktop test tools are missing.
#define SKIP_WITHOUT_DESKTOP_TOOLS()                                                   \
  do {                                                                                 \
    if (!desktop::commandExists("Xvfb") || !desktop::commandExists("xdotool")) {       \
      GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps.sh test)";    \
    }                                                                                  \
  } while (0)

}  // namespace desktop
