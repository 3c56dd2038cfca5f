// Which database the server keeps its data in.
#pragma once

#include <chrono>
#include <string>

namespace qimu {

struct DatabaseSettings {
    // A postgresql:// address, shared by every server behind one address; empty: the SQLite
    // file in the data folder.
    std::string url;
    int poolSize = 8;  // connections per server at most (PostgreSQL)
    // How long a starting server waits for a database that does not answer yet.
    std::chrono::seconds waitForServer{60};
};

}  // namespace qimu
