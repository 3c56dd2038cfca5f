#include "db/postgres.h"

#include <charconv>
#include <vector>

namespace qimu::sql {

namespace {

struct ClearResult {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ClearResult>;

// The server's messages are long and end in a newline: keep their first line.
std::string firstLine(const char* message) {
    std::string s = message ? message : "";
    return s.substr(0, s.find('\n'));
}

class PgStmt : public StmtImpl {
  public:
    PgStmt(PgDb& db, const char* sql) : db_(db), sql_(numberPlaceholders(sql)) {}

    void bindText(int index, std::string_view text, bool) override {
        // Text parameters travel NUL-terminated, so they are copied even when large.
        slot(index) = {std::string(text), false, true};
    }
    void bindInt(int index, std::int64_t value) override {
        slot(index) = {std::to_string(value), false, true};
    }
    void bindNull(int index) override { slot(index) = {}; }
    void bindBlob(int index, std::string_view bytes) override {
        slot(index) = {std::string(bytes), true, true};
    }

    bool step() override {
        if (!result_) run();
        return ++row_ < PQntuples(result_.get());
    }

    std::int64_t int64(int column) const override {
        std::string_view v = view(column);
        if (v == "t") return 1;
        if (v == "f") return 0;
        std::int64_t n = 0;
        std::from_chars(v.data(), v.data() + v.size(), n);
        return n;
    }
    bool isNull(int column) const override { return PQgetisnull(result_.get(), row_, column) != 0; }
    std::string_view view(int column) const override {
        return {PQgetvalue(result_.get(), row_, column),
                static_cast<size_t>(PQgetlength(result_.get(), row_, column))};
    }
    std::string blob(int column) const override {
        size_t length = 0;
        auto* bytes = PQunescapeBytea(
            reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row_, column)),
            &length);
        if (!bytes) throw Error("cannot read a binary column");
        std::string out(reinterpret_cast<char*>(bytes), length);
        PQfreemem(bytes);
        return out;
    }

  private:
    struct Param {
        std::string value;
        bool binary = false;
        bool set = false;  // false: NULL
    };

    Param& slot(int index) {
        if (index > static_cast<int>(params_.size())) params_.resize(index);
        return params_[index - 1];
    }

    void run() {
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        std::vector<Oid> types;
        for (const Param& p : params_) {
            values.push_back(p.set ? p.value.c_str() : nullptr);
            lengths.push_back(static_cast<int>(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
            types.push_back(p.binary ? 17 : 0);  // bytea; the rest as the query needs them
        }
        result_.reset(PQexecParams(db_.raw(), sql_.c_str(), static_cast<int>(params_.size()),
                                   types.data(), values.data(), lengths.data(), formats.data(), 0));
        db_.check(result_.get(), "sql");
        std::int64_t changed = 0;
        const char* tuples = PQcmdTuples(result_.get());
        std::from_chars(tuples, tuples + std::char_traits<char>::length(tuples), changed);
        db_.setChanges(changed);
    }

    PgDb& db_;
    std::string sql_;
    std::vector<Param> params_;
    Result result_;
    int row_ = -1;
};

}  // namespace

std::string numberPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int next = 0;
    bool quoted = false;
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'') quoted = !quoted;
        if (c != '?' || quoted) {
            out += c;
            continue;
        }
        out += '$';
        if (i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') continue;  // ?N
        out += std::to_string(++next);
    }
    return out;
}

std::string describeAddress(const std::string& url) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    if (!options) {
        if (error) PQfreemem(error);
        return "postgresql://(an address that cannot be read)";
    }
    std::string user, host, port, dbname;
    for (auto* o = options; o->keyword; ++o) {
        if (!o->val) continue;
        std::string k = o->keyword;
        if (k == "user") user = o->val;
        if (k == "host") host = o->val;
        if (k == "port") port = o->val;
        if (k == "dbname") dbname = o->val;
    }
    PQconninfoFree(options);
    return "postgresql://" + (user.empty() ? "" : user + "@") + host +
           (port.empty() ? "" : ":" + port) + "/" + dbname;
}

PgDb::PgDb(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (!conn_) throw Error("out of memory");
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        std::string why = firstLine(PQerrorMessage(conn_.get()));
        // A server that did not answer may still come; anything it answered will not change.
        if (PQping(url.c_str()) == PQPING_NO_RESPONSE)
            throw ConnectionLost("cannot reach " + describeAddress(url) + ": " + why);
        throw Error("cannot use " + describeAddress(url) + ": " + why);
    }
    // The server's notices (such as "relation already exists, skipping") are not for the log.
    PQsetNoticeProcessor(
        conn_.get(), [](void*, const char*) {}, nullptr);
}

void PgDb::check(PGresult* result, const char* what) {
    auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    std::string state = result ? firstLine(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : "";
    std::string message =
        std::string(what) + ": " +
        firstLine(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_.get()));
    if (PQstatus(conn_.get()) != CONNECTION_OK || state.starts_with("08") ||
        state.starts_with("57P"))
        throw ConnectionLost(message);
    if (state == "40001" || state == "40P01") throw Conflict(message);
    throw Error(message);
}

void PgDb::exec(const char* sql) {
    Result r(PQexec(conn_.get(), sql));
    check(r.get(), "sql");
}

Stmt PgDb::prepare(const char* sql) { return Stmt(std::make_unique<PgStmt>(*this, sql)); }

void PgDb::rollback() noexcept {
    if (PQstatus(conn_.get()) == CONNECTION_OK) PQclear(PQexec(conn_.get(), "ROLLBACK"));
}

bool PgDb::usable() {
    // Reads what the server may have sent meanwhile, such as its goodbye when it shut down.
    PQconsumeInput(conn_.get());
    return PQstatus(conn_.get()) == CONNECTION_OK &&
           PQtransactionStatus(conn_.get()) == PQTRANS_IDLE;
}

}  // namespace qimu::sql
