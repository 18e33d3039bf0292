#include "platform/sdl_dialogs.h"

#include <SDL.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostio/avi_file.h"
#include "hostio/platform.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_signals.h"
#include "platform/sdl_window.h"
#include "shell/machine.h"
#include "ui/texts.h"

namespace {

constexpr int kPathSize = 256;

void showBox(const char* caption, const char* text, SDL_Window* owner) {
  // On stderr too, where a script or a log reads it, and where it reaches the user without
  // a display.
  std::fprintf(stderr, "%s: %s\n", caption, text);
  const ModalDialog modal;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, owner);
}

bool isDirectory(const std::string& path) {
  // stat follows symbolic links, so a link to a folder counts as one; a path that cannot be
  // examined does not.
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// "*.DSK" matches any case of the extension, as file names do on the CPC's home system.
std::string anyCasePattern(const char* pattern) {
  std::string result;
  // GTK matches patterns case-sensitively, so each letter becomes a pair: "*.DSK" gives
  // "*.[dD][sS][kK]". Characters without case, such as the star and the dot, pass unchanged.
  for (const char* c = pattern; *c; ++c) {
    const int lower = std::tolower(static_cast<unsigned char>(*c));
    const int upper = std::toupper(static_cast<unsigned char>(*c));
    if (lower == upper) {
      result += *c;
    } else {
      result += '[';
      result += static_cast<char>(lower);
      result += static_cast<char>(upper);
      result += ']';
    }
  }
  return result;
}

// The folder the dialog starts in: the field itself, or the folder of a file named there;
// the current folder when the field is empty.
std::string startFolder(const char* directory) {
  if (!directory[0]) {
    gchar* current = g_get_current_dir();
    std::string folder = current;
    g_free(current);
    return folder;
  }
  std::string folder = directory;
  // Drops the last component until a folder remains: "/discs/old/a.dsk" becomes "/discs/old", or
  // "/discs" if "old" is gone. A slash at position 0 is kept, so the climb ends at "/" and not at
  // an empty name. A relative name with no slash left gives an empty result, and the callers then
  // set no folder.
  while (!folder.empty() && !isDirectory(folder)) {
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return {};
    folder.erase(slash == 0 ? 1 : slash);
  }
  return folder;
}

// A name typed without an extension takes the pattern's, as the default extension.
std::string withDefaultExtension(std::string name, const char* pattern) {
  // Only the first pattern counts: with "*.WAV;*.CDT", "tune" becomes "tune.WAV".
  const std::string first(pattern, std::strcspn(pattern, ";"));
  const size_t dot = first.rfind('.');
  const size_t slash = name.find_last_of('/');
  // The search for a dot starts after the last slash, so "/my.discs/game" still counts as having
  // no extension.
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  // A pattern such as "*.*" has a wildcard after its dot and offers no extension to add.
  if (dot != std::string::npos && first.find_first_of("*?", dot) == std::string::npos &&
      name.find('.', base) == std::string::npos) {
    name += first.substr(dot);
  }
  return name;
}

constexpr int kCounterWidth = 180;
constexpr int kCounterHeight = 80;
constexpr int kCounterOffset = 30;
constexpr int kCounterDigits = 15;

// The signals are connected with swapped arguments, so GTK passes the dialog here and not the
// widget that was used. The response ends gtk_dialog_run.
void acceptCounter(GtkDialog* dialog) { gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT); }

// The sound stops while a box is open and comes back only if it played before: the reports
// of the exit sequence come after the output has been closed for good.
Cpc* pauseSound() {
  Cpc* playing = sdlAudioMachine();
  stopAudio();
  return playing;
}

void resumeSound(Cpc* playing) {
  if (playing) startAudio(*playing);
}

// While a dialog is open the main loop is not running: the window's picture is put back on
// the screen a few times a second, so the parts the dialog uncovered never stay blank.
constexpr guint kRepaintMilliseconds = 100;

gboolean repaintBehindDialog(gpointer) {
  SDL_PumpEvents();  // the events wait in the queue for the main loop
  repaintSdlWindow();
  return G_SOURCE_CONTINUE;
}

gint runDialog(GtkWidget* dialog) {
  const guint repaint = g_timeout_add(kRepaintMilliseconds, repaintBehindDialog, nullptr);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  g_source_remove(repaint);
  return response;
}

// A destroyed dialog leaves work in GTK's queue, which runs only while someone iterates its loop;
// without this the closed dialog could stay on the screen.
void drainGtkEvents() {
  while (gtk_events_pending()) gtk_main_iteration();
}

GtkWidget* createDialog(const char* description, const char* pattern, int save) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      text(save ? TextId::saveAsTitle : TextId::openTitle), nullptr,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, text(TextId::cancelButton),
      GTK_RESPONSE_CANCEL, text(save ? TextId::saveButton : TextId::openButton), GTK_RESPONSE_ACCEPT,
      nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, description);
  for (const char* start = pattern; *start;) {
    const size_t length = std::strcspn(start, ";");
    gtk_file_filter_add_pattern(filter, anyCasePattern(std::string(start, length).c_str()).c_str());
    start += length + (start[length] ? 1 : 0);
  }
  gtk_file_chooser_add_filter(chooser, filter);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, save ? TRUE : FALSE);
  return dialog;
}

void placeInitialName(GtkFileChooser* chooser, const char* directory, const char* name,
                      int save) {
  const std::string folder = startFolder(directory);
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (!name[0]) return;
  // An existing file is selected by its path, which also moves the dialog to its folder, so this
  // comes after the folder is set. A name that does not exist yet can only be proposed when
  // saving; when opening it is dropped.
  if (isFile(name)) {
    gtk_file_chooser_set_filename(chooser, name);
  } else if (save) {
    const char* slash = std::strrchr(name, '/');
    gtk_file_chooser_set_current_name(chooser, slash ? slash + 1 : name);
  }
}

bool gtkReady() {
  // -1 means not tried yet. The outcome is kept, so a host without a display is asked only once.
  static int ready = -1;
  if (ready < 0) ready = gtk_init_check(nullptr, nullptr) ? 1 : 0;
  return ready;
}

bool showGtkMessage(const char* title, const char* text) {
  if (!gtkReady()) return false;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_OK, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  runDialog(dialog);
  gtk_widget_destroy(dialog);
  drainGtkEvents();
  return true;
}

// One button per encoder, the one to offer first already pressed.
GtkWidget* addCodecButtons(GtkWidget* box, const AviCodec* codecs, int count, int chosen,
                           GtkWidget** buttons) {
  GtkWidget* group = nullptr;
  for (int i = 0; i < count; ++i) {
    // Each button joins the group of the one before it, and null starts a new group; this is what
    // makes the choices exclude each other.
    buttons[i] = gtk_radio_button_new_with_label_from_widget(
        group ? GTK_RADIO_BUTTON(group) : nullptr, codecs[i].label);
    group = buttons[i];
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons[i]), i == chosen);
    gtk_box_pack_start(GTK_BOX(box), buttons[i], FALSE, FALSE, 2);
  }
  return group;
}

bool askGtkYesNo(const char* text, const char* caption, int* answer) {
  if (!gtkReady()) return false;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", text);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), ::text(TextId::yesButton), GTK_RESPONSE_YES,
                         ::text(TextId::noButton), GTK_RESPONSE_NO, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  gtk_window_set_title(GTK_WINDOW(dialog), caption);
  *answer = runDialog(dialog) == GTK_RESPONSE_YES;
  gtk_widget_destroy(dialog);
  drainGtkEvents();
  return true;
}

}  // namespace

void showSdlError(const char* text) { showBox(::text(TextId::errorCaption), text, sdlMainWindow); }

void showSdlWarning(const char* text) { showBox(::text(TextId::warningCaption), text, nullptr); }

void showSdlMessage(const char* title, const char* text) {
  // Ending on a signal, a report waits for nobody.
  if (sdlStopSignal()) {
    std::fprintf(stderr, "%s: %s\n", title, text);
    return;
  }
  const ModalDialog modal;
  Cpc* const playing = pauseSound();
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, sdlMainWindow) != 0 &&
      !showGtkMessage(title, text)) {
    std::fprintf(stderr, "%s: %s\n", title, text);
  }
  resumeSound(playing);
  if (sdlMainWindow) {
    repaintSdlWindow();
    takeBackSdlFocus();
  }
}

int askSdlYesNo(const char* question, const char* caption) {
  const ModalDialog modal;
  const char* text = question;
  // Return answers Yes and Escape No, as the buttons' keys on the host's own boxes.
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, ::text(TextId::yes)},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, ::text(TextId::no)},
  };
  const SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION, sdlMainWindow, caption, text,
                                  SDL_arraysize(buttons), buttons, nullptr};
  Cpc* const playing = pauseSound();
  int answer = 0;
  // SDL's own box needs the X server's core fonts (or zenity under Wayland); GTK's serves
  // where they are missing.
  if (SDL_ShowMessageBox(&box, &answer) != 0 && !askGtkYesNo(text, caption, &answer)) {
    std::fprintf(stderr, "%s: %s (no answer could be asked: %s; taken as no)\n", caption, text,
                 SDL_GetError());
    answer = 0;
  }
  resumeSound(playing);
  if (sdlMainWindow) {
    repaintSdlWindow();
    takeBackSdlFocus();
  }
  return answer == 1;
}

int chooseSdlFromList(const char* title, const char* question, const char* const* items,
                      int count) {
  const ModalDialog modal;
  if (count <= 0 || count > kListChoices) return -1;
  // The first item answers Return; the buttons read left to right in the archive's order.
  SDL_MessageBoxButtonData buttons[kListChoices + 1];
  for (int i = 0; i < count; ++i) {
    buttons[i] = {i == 0 ? Uint32{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT} : 0, i, items[i]};
  }
  buttons[count] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, -1, ::text(TextId::cancel)};
  const SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                  sdlMainWindow, title, question, count + 1, buttons, nullptr};
  Cpc* const playing = pauseSound();
  int answer = -1;
  if (SDL_ShowMessageBox(&box, &answer) != 0) {
    std::fprintf(stderr, "%s: %s (no answer could be asked: %s; taken as cancelled)\n", title,
                 question, SDL_GetError());
    answer = -1;
  }
  resumeSound(playing);
  if (sdlMainWindow) {
    repaintSdlWindow();
    takeBackSdlFocus();
  }
  return answer;
}

int chooseSdlAviCodec(const AviCodec* codecs, int count, int* chosen) {
  const ModalDialog modal;
  constexpr int kMaxCodecs = 16;
  if (!gtkReady() || count <= 0 || count > kMaxCodecs) return 0;
  GtkWidget* dialog = gtk_dialog_new_with_buttons(text(TextId::videoCompressionTitle), nullptr,
                                                  GTK_DIALOG_MODAL, text(TextId::cancelButton),
                                                  GTK_RESPONSE_CANCEL, "_OK",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkWidget* box = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(box), gtk_label_new(text(TextId::compressorLabel)), FALSE, FALSE, 4);
  GtkWidget* buttons[kMaxCodecs];
  addCodecButtons(box, codecs, count, *chosen, buttons);
  gtk_widget_show_all(dialog);
  Cpc* const playing = pauseSound();
  const bool accepted = runDialog(dialog) == GTK_RESPONSE_ACCEPT;
  for (int i = 0; accepted && i < count; ++i) {
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(buttons[i]))) *chosen = i;
  }
  gtk_widget_destroy(dialog);
  drainGtkEvents();
  resumeSound(playing);
  repaintSdlWindow();
  takeBackSdlFocus();
  return accepted;
}

int chooseSdlFile(const char* description, const char* pattern, const char* directory,
                  char* path, int save) {
  const ModalDialog modal;
  if (!gtkReady()) return 0;

  GtkWidget* dialog = createDialog(description, pattern, save);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  placeInitialName(chooser, directory, path, save);
  int chosen = 0;
  if (runDialog(dialog) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      const std::string full = save ? withDefaultExtension(name, pattern) : std::string(name);
      g_free(name);
      // A path the emulator cannot hold is not taken half.
      if (full.size() < kPathSize) {
        std::memcpy(path, full.c_str(), full.size() + 1);
        chosen = 1;
      }
    }
  }
  gtk_widget_destroy(dialog);
  drainGtkEvents();
  // The dialog covered the window, which repaints only from the events it missed.
  repaintSdlWindow();
  takeBackSdlFocus();
  return chosen;
}

int chooseSdlFolder(char* path) {
  const ModalDialog modal;
  if (!gtkReady()) return 0;
  // The folder browser has no title of its own.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      "", nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, text(TextId::cancelButton),
      GTK_RESPONSE_CANCEL, text(TextId::chooseButton), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  const std::string folder = startFolder(path);
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  int chosen = 0;
  if (runDialog(dialog) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      // A path the emulator cannot hold is not taken half.
      if (std::strlen(name) < kPathSize) {
        std::memcpy(path, name, std::strlen(name) + 1);
        chosen = 1;
      }
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  drainGtkEvents();
  repaintSdlWindow();
  takeBackSdlFocus();
  return chosen;
}

int askSdlTapeCounter(int seconds) {
  const ModalDialog modal;
  // Without a dialog the tape stays where it is.
  if (!gtkReady()) return seconds;
  GtkWidget* dialog = gtk_dialog_new();
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_title(window, text(TextId::tapeCounterTitle));
  gtk_window_set_default_size(window, kCounterWidth, kCounterHeight);
  gtk_window_set_modal(window, TRUE);
  int x;
  int y;
  placeOwnedWindow(kCounterOffset, kCounterOffset, &x, &y);
  gtk_window_move(window, x, y);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(row), 10);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 5);
  gtk_entry_set_max_length(GTK_ENTRY(entry), kCounterDigits);
  const std::string counter = std::to_string(seconds);
  gtk_entry_set_text(GTK_ENTRY(entry), counter.c_str());
  GtkWidget* button = gtk_button_new_with_label(text(TextId::confirmButton));
  // Return in the field confirms as the button does.
  g_signal_connect_swapped(button, "clicked", G_CALLBACK(acceptCounter), dialog);
  g_signal_connect_swapped(entry, "activate", G_CALLBACK(acceptCounter), dialog);
  gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(row), button, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row);
  gtk_widget_show_all(dialog);

  int result = -1;
  if (runDialog(dialog) == GTK_RESPONSE_ACCEPT) {
    char typed[kCounterDigits + 1];
    std::snprintf(typed, sizeof typed, "%s", gtk_entry_get_text(GTK_ENTRY(entry)));
    result = std::atoi(typed);
  }
  gtk_widget_destroy(dialog);
  drainGtkEvents();
  repaintSdlWindow();
  takeBackSdlFocus();
  return result;
}
