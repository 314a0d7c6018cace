#pragma once
#include "base/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace lt {

// The connection to the queue's server dropped, or the server could not be
// reached or is restarting: a statement in flight may or may not have been
// committed.
class ConnectionLost : public Error {
public:
    using Error::Error;
};

// The server gave up a transaction that may succeed when run again
// (a serialization failure, a deadlock).
class TransientFailure : public Error {
public:
    using Error::Error;
};

// Parameters of one statement, $1 first. Text goes as text; bytes go in
// binary form, so a bytea column takes any bytes as they are.
class PgParams {
public:
    PgParams& add(std::int64_t value);
    PgParams& add(std::string_view text);
    PgParams& add(const char* text) { return add(std::string_view(text)); }
    PgParams& addBytes(std::string_view bytes);
    PgParams& addNull();
    // A text[] or bigint[] in the array literal form.
    PgParams& addArray(const std::vector<std::string>& texts);
    PgParams& addArray(const std::vector<std::int64_t>& numbers);
    // A bytea[]: each element in hex; an element that is nothing is NULL.
    PgParams& addBytesArray(const std::vector<std::string>& bytes);
    PgParams& addBytesArray(const std::vector<std::optional<std::string>>& bytes);

    int size() const { return static_cast<int>(values_.size()); }
    std::vector<const char*> values() const;
    std::vector<int> lengths() const;
    std::vector<int> formats() const { return formats_; }

private:
    std::vector<std::optional<std::string>> values_;
    std::vector<int> formats_;
};

// The rows of a statement, in text form.
class PgResult {
public:
    explicit PgResult(pg_result* result) : r_(result) {}
    ~PgResult();
    PgResult(PgResult&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const;
    // Rows a command changed.
    std::int64_t affected() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    bool boolean(int row, int column) const { return text(row, column) == "t"; }
    // A bytea column's bytes.
    std::string bytes(int row, int column) const;

private:
    pg_result* r_;
};

// One connection to PostgreSQL through libpq (plain C, so the core stays
// free of Qt: Qt's QPSQL driver would pull QtSql and QtCore in). Every
// failure is an Error with the server's message: ConnectionLost when the
// connection is gone or the server is going down, TransientFailure when the
// transaction may be run again as it is.
class PgConnection {
public:
    // Throws ConnectionLost when the server cannot be reached, Error when it
    // refuses the connection (a bad user, database or password).
    explicit PgConnection(const std::string& address);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PgResult exec(const char* sql, const PgParams& params = {});
    PgResult exec(const std::string& sql, const PgParams& params = {}) { return exec(sql.c_str(), params); }
    bool alive() const;

private:
    [[noreturn]] void fail(pg_result* result, const char* sql);

    pg_conn* c_ = nullptr;
};

} // namespace lt
