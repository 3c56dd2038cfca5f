// Where SMS sign-in codes go: an operator-supplied program, or (in development only) a file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace qimu {

class CodeSender {
  public:
    virtual ~CodeSender() = default;
    // True when the code was handed over for delivery.
    virtual bool send(const std::string& phone, const std::string& code) = 0;
};

// Runs `program PHONE` directly (no shell) with the code as a line on its standard input, and
// waits for it; exit status 0 means sent.
// A program that takes longer than `timeoutSeconds` is killed and counts as a failure.
std::unique_ptr<CodeSender> programSender(std::filesystem::path program, int timeoutSeconds = 15);

// Appends one line "PHONE CODE" per code to `file` (created with mode 0600).
std::unique_ptr<CodeSender> devFileSender(std::filesystem::path file);

}  // namespace qimu
