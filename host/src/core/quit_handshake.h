#pragma once

// Quitting waits for the main page: it may still hold the last change (its save is made a moment
// after a commit, and a long copy of the document travels to the host over several turns). The
// host tells the page (`qm:quitting`), keeps running until the page answers (`app_quit_ready`,
// sent once its copy is on disk) or the bound passes, and only then ends.

#include <chrono>

#include "shell.h"

namespace qimu {

class QuitHandshake {
  public:
    static constexpr std::chrono::milliseconds kDefaultBound{5000};

    explicit QuitHandshake(Shell& shell, std::chrono::milliseconds bound = kDefaultBound)
        : shell_(shell), bound_(bound) {}

    // Every way of quitting comes here (tray, signals). A request while one waits changes nothing.
    void request(int code = 0);
    // The main page's answer; it counts only while a quit waits for it.
    void pageReady();

  private:
    enum class Stage { Running, Waiting, Done };
    void finish();

    Shell& shell_;
    std::chrono::milliseconds bound_;
    Stage stage_ = Stage::Running;
    int code_ = 0;
};

}  // namespace qimu
