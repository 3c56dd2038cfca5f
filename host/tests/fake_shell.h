#pragma once

// A scripted desktop for the host logic: windows are plain records and every call is logged.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/hotkeys.h"
#include "core/shell.h"

namespace qimu::testing {

class FakeShell : public Shell {
  public:
    struct FakeWindow {
        bool visible = true;
        bool queryFails = false;
    };

    std::vector<std::string> log;
    std::map<std::string, FakeWindow> windows;
    ShellHandlers handlers;
    std::optional<std::string> buildError, trayError;
    std::string fatal;
    std::vector<std::vector<std::string>> spawned;
    std::optional<std::string> spawnError;
    Result dialogAnswer = Result::success();
    std::vector<std::tuple<std::optional<std::string>, std::string, Json>> events;

    bool setAppIcon(std::span<const std::uint8_t> png) override {
        log.push_back("icon");
        return !png.empty();
    }
    void setHandlers(ShellHandlers h) override {
        log.push_back("handlers");
        handlers = std::move(h);
    }
    std::optional<std::string> build(const WindowConfig& main) override {
        log.push_back("build:" + main.label);
        if (!buildError) windows[main.label] = {};
        return buildError;
    }
    std::optional<std::string> createTray(const std::vector<MenuItem>& menu) override {
        std::string entry = "tray";
        for (const auto& item : menu) entry += ":" + item.id + "=" + item.text;
        log.push_back(entry);
        return trayError;
    }
    // What happens while the loop runs (the host's objects are alive only then).
    std::function<void()> whileRunning;
    int runLoop() override {
        log.push_back("loop");
        if (whileRunning) whileRunning();
        return 0;
    }
    void quit(int code) override { log.push_back("quit:" + std::to_string(code)); }
    void reportFatal(const std::string& message) override { fatal = message; }

    // Tasks for the main thread wait here until the test runs them.
    std::mutex mainTasksMutex;
    std::vector<std::function<void()>> mainTasks;
    void runOnMain(std::function<void()> task) override {
        std::lock_guard lock(mainTasksMutex);
        mainTasks.push_back(std::move(task));
    }
    size_t runMainTasks() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mainTasksMutex);
            tasks.swap(mainTasks);
        }
        for (auto& task : tasks) task();
        return tasks.size();
    }
    // Delayed tasks wait here, with their delay, until the test runs them.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
    void runAfter(std::chrono::milliseconds delay, std::function<void()> task) override {
        timers.emplace_back(delay, std::move(task));
    }
    std::string dataFolder = (std::filesystem::temp_directory_path() / "qimu-fake-data").string();
    std::string dataDirectory() override { return dataFolder; }

    bool hasWindow(const std::string& label) override { return windows.contains(label); }
    std::vector<std::string> windowLabels() override {
        std::vector<std::string> labels;
        for (const auto& [label, w] : windows) labels.push_back(label);
        return labels;
    }
    std::optional<bool> isVisible(const std::string& label) override {
        log.push_back("isVisible:" + label);
        const auto& w = windows.at(label);
        return w.queryFails ? std::nullopt : std::optional(w.visible);
    }
    void perform(const std::string& label, WindowAction action) override {
        static const char* names[] = {"show",       "hide",           "close",    "minimize",
                                      "unminimize", "toggleMaximize", "setFocus", "startDragging"};
        log.push_back(std::string(names[static_cast<int>(action)]) + ":" + label);
        if (action == WindowAction::Show) windows[label].visible = true;
        if (action == WindowAction::Hide) windows[label].visible = false;
    }
    Json query(const std::string& label, WindowQuery q) override {
        log.push_back("query:" + label);
        if (q == WindowQuery::IsVisible) return windows.at(label).visible;
        return true;
    }
    void setAlwaysOnTop(const std::string& label, bool on) override {
        log.push_back("onTop:" + label + ":" + (on ? "1" : "0"));
    }
    void setPosition(const std::string& label, int x, int y) override {
        log.push_back("position:" + label + ":" + std::to_string(x) + "," + std::to_string(y));
    }
    void setSize(const std::string& label, int w, int h) override {
        log.push_back("size:" + label + ":" + std::to_string(w) + "x" + std::to_string(h));
    }
    std::optional<std::string> createWindow(const WindowConfig& config) override {
        log.push_back("create:" + config.label + ":" + config.page +
                      (config.round ? ":round" : ""));
        windows[config.label] = {};
        return std::nullopt;
    }
    void setDockPresence(bool visible) override {
        log.push_back(std::string("dock:") + (visible ? "1" : "0"));
    }
    void emit(const std::optional<std::string>& target, const std::string& name,
              const Json& payload) override {
        events.emplace_back(target, name, payload);
    }
    void showDialog(const std::string&, DialogKind, const Json&, Reply reply) override {
        reply(dialogAnswer);
    }
    void readClipboard(Reply reply) override { reply(Result::success("clip")); }
    void writeClipboard(const std::string& text) override { log.push_back("clipboard:" + text); }
    Result autostart(AutostartAction) override { return Result::success(false); }
    std::optional<std::string> spawnDetached(const std::vector<std::string>& argv) override {
        spawned.push_back(argv);
        return spawnError;
    }
};

// An in-memory credential store whose answers can be forced.
class FakeSecrets : public SecretStore {
  public:
    std::map<std::string, std::string> items;
    std::optional<SecretOutcome> forced;

    void lookup(const std::string& key, Done done) override {
        if (forced) return done(*forced);
        const auto it = items.find(key);
        if (it == items.end()) return done({SecretOutcome::Status::NotFound, {}});
        done({SecretOutcome::Status::Ok, it->second});
    }
    void store(const std::string& key, const std::string& value, Done done) override {
        if (forced) return done(*forced);
        items[key] = value;
        done({});
    }
    void clear(const std::string& key, Done done) override {
        if (forced) return done(*forced);
        items.erase(key);
        done({});
    }
};

// Key grabs that another "client" may already hold.
class FakeGrabber : public HotkeyGrabber {
  public:
    std::map<std::string, std::string> takenByOthers;  // key -> X error description
    std::vector<std::pair<Accelerator, Handler>> grabs;
    int unregisterCalls = 0;
    std::vector<std::string>* log = nullptr;  // shares the shell's log to check ordering
    std::string unavailable;                  // no way to register at all in this session, and why

    static std::string name(const Accelerator& a) {
        return std::to_string(a.modifiers) + "+" + a.key;
    }
    void unregisterAll() override {
        ++unregisterCalls;
        grabs.clear();
    }
    std::optional<std::string> grab(const Accelerator& a, Handler handler) override {
        if (log) log->push_back("grab:" + name(a));
        if (!unavailable.empty()) return unavailable;
        if (const auto it = takenByOthers.find(name(a)); it != takenByOthers.end())
            return it->second;
        for (const auto& [held, h] : grabs)
            if (held == a) return std::string("BadAccess (own grab)");
        grabs.emplace_back(a, std::move(handler));
        return std::nullopt;
    }
    bool isRegistered(const Accelerator& a) override {
        for (const auto& [held, h] : grabs)
            if (held == a) return true;
        return false;
    }
    std::string reasonNotRegistered(const Accelerator&) override { return unavailable; }
};

// Captures the one answer of a call.
struct Captured {
    std::optional<Result> result;
    int calls = 0;
    Reply reply() {
        return [this](Result r) {
            ++calls;
            result = std::move(r);
        };
    }
};

}  // namespace qimu::testing
