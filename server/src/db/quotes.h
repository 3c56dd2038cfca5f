// The sentences of the daily quote: the one of each day, and random ones under a daily quota
// per device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qimu {

class Database;

struct Quote {
    std::string text;
    std::string author;
    std::string origin;
    std::string image;   // a picture address, or empty for the client's default picture
    std::string source;  // "builtin" or "operator"
};

struct QuoteDraw {
    bool limited = false;
    int used = 0;  // draws of the device today, this one included
    std::optional<Quote> quote;
};

class Quotes {
  public:
    explicit Quotes(Database& db) : db_(db) {}

    // The sentence of `day` ("YYYY-MM-DD"), chosen at its first request and kept, so that it
    // stays the same all day even when sentences are added. `dayNumber` (days since the epoch)
    // walks through the sentences in order. Nothing when there are no sentences.
    std::optional<Quote> ofTheDay(const std::string& day, std::int64_t dayNumber);
    // A random sentence other than the device's previous one (or the day's, at its first draw),
    // counted against `limit` draws per device and day.
    QuoteDraw draw(const std::string& device, const std::string& day, int limit);
    // Adds sentences whose text is not stored yet; `replace` removes every sentence first.
    // Answers how many were added.
    int add(const std::vector<Quote>& quotes, bool replace, std::int64_t nowMs);
    std::vector<Quote> all();

  private:
    Database& db_;
};

}  // namespace qimu
