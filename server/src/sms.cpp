/*
 * Delivers sign-in codes through one of two `CodeSender` implementations, each built by a factory
 * function. `ProgramSender` starts an external program with the phone number as its only argument
 * and writes the code to the program's standard input through a pipe. It then polls for the
 * program's exit every 20 ms until a deadline, and kills it once the time is up. `DevFileSender`
 * appends lines of the form "phone code" to a file under a mutex, so concurrent sends through one
 * sender do not interleave. Both report the outcome as a bool, and only the program sender also
 * writes failures to standard error.
 */
#include "sms.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

// Passed to posix_spawnp so the child inherits the server's whole environment.
extern char** environ;

namespace qimu {

namespace {

class ProgramSender : public CodeSender {
  public:
    ProgramSender(std::filesystem::path program, int timeoutSeconds)
        : program_(std::move(program)), timeoutSeconds_(timeoutSeconds) {}

    bool send(const std::string& phone, const std::string& code) override {
        std::string prog = program_.string();
        // The code goes in through a pipe: an argument would show in every process listing.
        int in[2];
        // O_CLOEXEC keeps both pipe ends from leaking into any program spawned at the same time;
        // if the pipe cannot be made, nothing is spawned.
        if (pipe2(in, O_CLOEXEC) != 0) return false;
        std::vector<char*> argv{prog.data(), const_cast<char*>(phone.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate made on fd 0 does not carry close-on-exec, so the child reads the pipe as
        // its stdin while the original descriptors close at exec.
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        pid_t pid = 0;
        int rc = posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its copy of the read end at once, whether or not the spawn succeeded.
        close(in[0]);
        if (rc == 0) {
            // A code line is far below the pipe's buffer, so this never waits for the reader.
            std::string line = code + "\n";
            (void)!write(in[1], line.data(), line.size());
        }
        // Closing the write end gives the child end-of-file after the single code line, and it
        // runs on both the success and failure paths.
        close(in[1]);
        if (rc != 0) {
            std::fprintf(stderr, "sms: cannot start %s\n", prog.c_str());
            return false;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds_);
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs, so this loop polls at 20 ms
        // steps until it exits or the deadline passes.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                // The blocking waitpid after SIGKILL reaps the killed child.
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                std::fprintf(stderr, "sms: sender timed out\n");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Only a normal exit with code 0 counts; death by a signal or any nonzero code is a
        // failure.
        bool sent = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!sent) std::fprintf(stderr, "sms: sender failed (status %d)\n", status);
        return sent;
    }

  private:
    std::filesystem::path program_;
    int timeoutSeconds_;
};

class DevFileSender : public CodeSender {
  public:
    explicit DevFileSender(std::filesystem::path file) : file_(std::move(file)) {}

    bool send(const std::string& phone, const std::string& code) override {
        std::lock_guard lock(mutex_);
        // The file is reopened for every send; mode 0600 applies only when this call creates it.
        int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        std::string line = phone + " " + code + "\n";
        // A short write counts as failure.
        bool ok = write(fd, line.data(), line.size()) == ssize_t(line.size());
        close(fd);
        return ok;
    }

  private:
    std::filesystem::path file_;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<CodeSender> programSender(std::filesystem::path program, int timeoutSeconds) {
    return std::make_unique<ProgramSender>(std::move(program), timeoutSeconds);
}

std::unique_ptr<CodeSender> devFileSender(std::filesystem::path file) {
    return std::make_unique<DevFileSender>(std::move(file));
}

}  // namespace qimu
