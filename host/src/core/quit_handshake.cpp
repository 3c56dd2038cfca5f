#include "quit_handshake.h"

#include <cstdio>

namespace qimu {

void QuitHandshake::request(int code) {
    if (stage_ != Stage::Running) return;
    code_ = code;
    const std::string main(kMainLabel);
    if (!shell_.hasWindow(main)) return finish();
    stage_ = Stage::Waiting;
    shell_.emit(main, "qm:quitting", Json::object());
    shell_.runAfter(bound_, [this] {
        if (stage_ != Stage::Waiting) return;
        std::fprintf(stderr, "[host] quit without the page's answer\n");
        std::fflush(stderr);
        finish();
    });
}

void QuitHandshake::pageReady() {
    if (stage_ == Stage::Waiting) finish();
}

void QuitHandshake::finish() {
    stage_ = Stage::Done;
    shell_.quit(code_);
}

}  // namespace qimu
