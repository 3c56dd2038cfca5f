// Pieces shared by the server's load clients: a realistic synced document and percentiles.
#pragma once

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace qimu::bench {

// About 1 MB: tasks with Chinese titles and notes, the other fields small. The request body of
// PUT /api/sync/doc.
inline std::string documentBody() {
    using nlohmann::json;
    json todos = json::array();
    size_t size = 0;
    for (int i = 1; size < 1000 * 1000; ++i) {
        json t = {{"id", "m" + std::to_string(100000000 + i)},
                  {"title", "第" + std::to_string(i) + "项任务：整理季度报告并发给团队"},
                  {"note", "明天下午3点开会，带上上周的数据和图表"},
                  {"done", i % 3 == 0},
                  {"priority", i % 4 + 1},
                  {"date", "2026-12-" + std::to_string(10 + i % 18)},
                  {"time", "15:00"},
                  {"createdAt", 1797225255812LL + i}};
        size += t.dump().size() + 1;
        todos.push_back(std::move(t));
    }
    json data = {{"todos", todos}, {"memos", json::array()}, {"mine", {{"nickname", "测试"}}}};
    return json{{"updatedAt", 1797225255812LL}, {"data", data}}.dump();
}

// The document with a field of random length in front, as after a task was added at the top
// of the list: every later byte moves, so the database really rewrites the whole document.
inline std::string edited(const std::string& body) {
    thread_local std::mt19937 random{std::random_device{}()};
    std::string pad(std::uniform_int_distribution<int>(1, 64)(random), 'x');
    std::string out = body;
    out.insert(out.find("\"data\":{") + 8, "\"rev\":\"" + pad + "\",");
    return out;
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    size_t k = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * v.size()));
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[k];
}

}  // namespace qimu::bench
