// Test support: a real qimu-server on a free loopback port, and a small JSON client for it.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/sql.h"

namespace qimu::test {

using nlohmann::json;

// A fresh folder under the system temp folder, removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The database the servers under test keep their data in: SQLite in the data folder, or, when
// QIMU_TEST_POSTGRES names the file postgres_cluster.sh wrote, PostgreSQL.
bool onPostgres();
// The --database address of a data folder (one schema per folder, its name also the
// connections' application_name); empty on SQLite. `socketDir` replaces the cluster's socket
// folder, for a database that comes and goes.
std::string databaseUrl(const std::filesystem::path& dataDir, const std::string& socketDir = "");
// The test cluster's socket (a file in its socket folder).
std::filesystem::path clusterSocket();
// The cluster's administrator connection.
std::unique_ptr<sql::Db> openCluster();
// The database of a data folder, for tests that look into it or move its clocks.
std::unique_ptr<sql::Db> openDatabase(const std::filesystem::path& dataDir);

// Result of running the server binary to completion (for commands such as add-user).
struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};
// With --data DIR among `args`, the folder's --database is added.
RunResult runServerCommand(const std::vector<std::string>& args, const std::string& input = "",
                           bool sqlite = false);

struct Reply {
    int status = 0;  // 0 = no answer at all
    json body;
    httplib::Headers headers;
};

class ServerProcess {
  public:
    // Starts `qimu-server --port 0 --data DIR` plus `extra` and waits for its listening line.
    // `sqlite`: on the folder's SQLite file even when the tests run on PostgreSQL.
    explicit ServerProcess(std::filesystem::path dataDir, std::vector<std::string> extra = {},
                           bool sqlite = false);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& dataDir() const { return dataDir_; }

    // A request with an optional bearer token and a JSON body (none when null).
    Reply call(const std::string& method, const std::string& path, const json& body = nullptr,
               const std::string& token = "", const httplib::Headers& headers = {}) const;
    // A raw body with the given content type.
    Reply send(const std::string& method, const std::string& path, const std::string& body,
               const std::string& contentType, const std::string& token = "",
               const httplib::Headers& headers = {}) const;
    httplib::Client client() const;

    // A new anonymous identity: its token.
    std::string anonymousToken() const;

    struct Identity {
        std::string token;
        std::string uid;
    };
    // Signs in with an SMS code (the server must run with --dev-sms), creating the account
    // when the number is new.
    Identity phoneAccount(const std::string& phone) const;
    // The last code the development sender wrote for `phone`.
    std::string lastSmsCode(const std::string& phone) const;

    // An operator command on this server's data folder, while it serves.
    RunResult command(std::vector<std::string> args, const std::string& input = "") const;

    void kill9();
    pid_t pid() const { return pid_; }
    // The most memory the server has held so far (VmHWM of /proc), in KiB.
    long peakMemoryKb() const;

  private:
    std::filesystem::path dataDir_;
    bool sqlite_ = false;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A plain TCP connection to the server from a chosen loopback address (all of 127/8 reaches
// a server on 127.0.0.1), for requests no HTTP client library would send.
class RawConnection {
  public:
    RawConnection(int port, const std::string& from = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    // False once the server no longer takes what is sent.
    bool send(std::string_view bytes);
    // Everything the server sends until it closes the connection or `seconds` pass (0: what
    // has arrived).
    std::string receive(int seconds = 10);
    // The status of the first answer received, 0 when none came.
    int status(int seconds = 10);

  private:
    int fd_ = -1;
};

// The status line's code of an HTTP answer, 0 when there is none.
int statusOf(const std::string& answer);

}  // namespace qimu::test
