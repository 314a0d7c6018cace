/*
 * Wraps the SQLite C API. SqliteDatabase owns one connection and turns each failed call into an
 * Error with SQLite's message. SqliteStatement keeps a prepared statement on that connection for
 * reuse: use(), then the bind calls, then step() or run(). A statement keeps a reference to its
 * database, so it must not outlive it.
 */
#include "crawl/SqliteDatabase.h"

#include "base/Error.h"

#include <sqlite3.h>

namespace lt {

SqliteDatabase::SqliteDatabase(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle; its message is taken before it is closed. A null
        // handle gets the fixed text instead.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close_v2(db_);
        throw FileError(message, path);
    }
    // A locked database is waited on for up to 5000 ms before a call fails busy.
    sqlite3_busy_timeout(db_, 5000);
}

SqliteDatabase::~SqliteDatabase()
{
    // An open transaction is rolled back, as a killed process leaves it.
    sqlite3_close_v2(db_);
}

void SqliteDatabase::fail(const std::string& what) const
{
    throw Error(what + ": " + sqlite3_errmsg(db_));
}

void SqliteDatabase::exec(const char* sql)
{
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sql);
}

SqliteStatement::SqliteStatement(const SqliteDatabase& db, const char* sql) : db_(db)
{
    // A length of -1 makes SQLite read sql up to its terminating NUL.
    if (sqlite3_prepare_v3(db.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
        db.fail(sql);
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::use()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need only live through this call.
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(stmt_, index);
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    // Any result other than a row or done throws, with the statement's SQL as the context.
    if (rc != SQLITE_DONE)
        db_.fail(sqlite3_sql(stmt_));
    return false;
}

void SqliteStatement::run()
{
    step();
    // The reset ends the statement's work at once, even when the statement gave a row.
    sqlite3_reset(stmt_);
}

void SqliteStatement::finish()
{
    sqlite3_reset(stmt_);
}

std::int64_t SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

std::string SqliteStatement::text(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // A NULL column becomes an empty string; the byte count keeps text that holds NUL bytes whole.
    return p ? std::string(p, sqlite3_column_bytes(stmt_, column)) : std::string();
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

} // namespace lt
