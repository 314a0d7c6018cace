/*
 * Wraps libpq for the queue. PgParams builds the value, length and format arrays that PQexecParams
 * takes. PgResult owns one result and reads its cells in text form. PgConnection opens a
 * connection with keepalive limits and sorts each failure into ConnectionLost, TransientFailure or
 * Error, by SQLSTATE and connection status. A missing password produces a message naming the
 * password file and the exact line to add.
 */
#include "queue/PgConnection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lt {

namespace {

// The password file libpq reads: PGPASSFILE, or .pgpass in the home folder.
std::string passwordFile()
{
    // A non-empty PGPASSFILE takes precedence over the home folder.
    if (const char* file = std::getenv("PGPASSFILE"); file && *file)
        return file;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        // Without HOME, the home folder comes from the password database entry of the effective
        // user.
        const passwd* pw = getpwuid(geteuid());
        home = pw ? pw->pw_dir : "~";
    }
    std::string folder = home;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/.pgpass";
}

// What a user without a password for the server is told: the file read
// and the line it lacks.
std::string noPasswordMessage(pg_conn* c)
{
    // An empty host, or a socket directory (one starting with '/'), is shown as localhost.
    const std::string host = PQhost(c) && *PQhost(c) && PQhost(c)[0] != '/' ? PQhost(c) : "localhost";
    const std::string line = host + ":" + PQport(c) + ":" + PQdb(c) + ":" + PQuser(c) + ":PASSWORD";
    const std::string file = passwordFile();
    struct stat st {};
    // Three cases are distinguished: the file is missing; group or others have any permission bits
    // on it; or it is readable but lacks the line.
    const std::string why = ::stat(file.c_str(), &st) != 0
        ? "there is no " + file + ": make it with the line " + line + ", mode 600"
        : (st.st_mode & (S_IRWXG | S_IRWXO)) != 0
        ? file + " was not read, since others may read it: chmod 600 " + file + " (it needs the line " + line + ")"
        : file + " has no line for it: add the line " + line;
    return "the queue's server at " + host + ":" + PQport(c) + " asks for user " + PQuser(c) + "'s password, and "
        + why + ", or set PGPASSWORD";
}

void appendQuoted(std::string& out, std::string_view s)
{
    // Escapes a double quote or backslash for an array literal, so a"b becomes "a\"b".
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

std::string trimmed(const char* message)
{
    // A null message becomes empty; trailing newlines and spaces are dropped.
    std::string m = message ? message : "";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
        m.pop_back();
    return m;
}

} // namespace

PgParams& PgParams::add(std::int64_t value)
{
    values_.emplace_back(std::to_string(value));
    formats_.push_back(0);
    return *this;
}

PgParams& PgParams::add(std::string_view text)
{
    // Text parameters go as zero-terminated strings in format 0, so a zero byte would cut the text
    // short.
    if (text.find('\0') != std::string_view::npos)
        throw Error("a text for the queue's database holds a zero byte");
    values_.emplace_back(std::string(text));
    formats_.push_back(0);
    return *this;
}

PgParams& PgParams::addBytes(std::string_view bytes)
{
    // Format 1 sends the bytes with their length, zero bytes included.
    values_.emplace_back(std::string(bytes));
    formats_.push_back(1);
    return *this;
}

PgParams& PgParams::addNull()
{
    // values() turns this into a null pointer, which libpq sends as SQL NULL.
    values_.emplace_back(std::nullopt);
    formats_.push_back(0);
    return *this;
}

PgParams& PgParams::addArray(const std::vector<std::string>& texts)
{
    std::string a = "{";
    for (const std::string& t : texts) {
        if (a.size() > 1)
            a += ',';
        appendQuoted(a, t);
    }
    // The whole literal goes as one text parameter; {"a","b"} comes from the strings a and b.
    return add(a + "}");
}

PgParams& PgParams::addArray(const std::vector<std::int64_t>& numbers)
{
    std::string a = "{";
    for (std::int64_t n : numbers) {
        if (a.size() > 1)
            a += ',';
        a += std::to_string(n);
    }
    return add(a + "}");
}

PgParams& PgParams::addBytesArray(const std::vector<std::string>& bytes)
{
    return addBytesArray(std::vector<std::optional<std::string>>(bytes.begin(), bytes.end()));
}

PgParams& PgParams::addBytesArray(const std::vector<std::optional<std::string>>& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string a = "{";
    for (const std::optional<std::string>& b : bytes) {
        if (a.size() > 1)
            a += ',';
        if (!b) {
            a += "NULL";
            continue;
        }
        // Each element is quoted with its backslash escaped, so the server reads \x and then hex:
        // bytes 0x41 0xff give "\\x41ff".
        a += "\"\\\\x";
        for (unsigned char c : *b) {
            a += hex[c >> 4];
            a += hex[c & 15];
        }
        a += '"';
    }
    return add(a + "}");
}

std::vector<const char*> PgParams::values() const
{
    std::vector<const char*> v;
    for (const auto& s : values_)
        v.push_back(s ? s->data() : nullptr);
    return v;
}

std::vector<int> PgParams::lengths() const
{
    std::vector<int> v;
    for (const auto& s : values_)
        v.push_back(s ? static_cast<int>(s->size()) : 0);
    return v;
}

PgResult::~PgResult()
{
    if (r_)
        PQclear(r_);
}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    if (this != &other) {
        // Frees this result before taking the other's; a move into itself changes nothing.
        if (r_)
            PQclear(r_);
        r_ = other.r_;
        other.r_ = nullptr;
    }
    return *this;
}

int PgResult::rows() const { return PQntuples(r_); }

std::int64_t PgResult::affected() const
{
    const char* n = PQcmdTuples(r_);
    // Statements that report no count give an empty string, read here as 0.
    return n && *n ? std::stoll(n) : 0;
}

bool PgResult::isNull(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }

std::string PgResult::text(int row, int column) const
{
    return std::string(PQgetvalue(r_, row, column), static_cast<std::size_t>(PQgetlength(r_, row, column)));
}

std::int64_t PgResult::integer(int row, int column) const
{
    // A NULL cell reads as 0.
    return isNull(row, column) ? 0 : std::stoll(PQgetvalue(r_, row, column));
}

std::string PgResult::bytes(int row, int column) const
{
    if (isNull(row, column))
        return {};
    std::size_t n = 0;
    // Unescapes the text-form bytea into a libpq buffer, which is freed once copied.
    unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r_, row, column)), &n);
    if (!b)
        throw Error("out of memory reading the queue's database");
    std::string out(reinterpret_cast<const char*>(b), n);
    PQfreemem(b);
    return out;
}

PgConnection::PgConnection(const std::string& address)
{
    // A server gone silent (a network cut, no reset) is found within about a
    // minute rather than the system's two hours; the address may say
    // otherwise, as it comes after.
    const char* keys[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                          "tcp_user_timeout", "dbname", nullptr};
    const char* values[] = {"10", "30", "10", "3", "60000", address.c_str(), nullptr};
    // The final 1 lets a connection string or URI in dbname expand into settings.
    c_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(c_) == CONNECTION_OK) {
        // The server's notices (a shutdown's warning) are not the user's:
        // what matters reaches the caller as an Error.
        PQsetNoticeProcessor(c_, [](void*, const char*) {}, nullptr);
        // A process cut off mid-transaction must not keep the run's locks:
        // no transaction of the queue waits for anything but the server.
        exec("SET idle_in_transaction_session_timeout = '60s'");
        return;
    }
    // A missing password is an Error, not ConnectionLost, so no one retries it.
    if (PQconnectionNeedsPassword(c_)) {
        const std::string message = noPasswordMessage(c_);
        PQfinish(c_);
        c_ = nullptr;
        throw Error(message);
    }
    const std::string message = trimmed(PQerrorMessage(c_));
    // Failures naming authentication or a missing user or database count as refusals; any other
    // failure is ConnectionLost, which callers may retry.
    const bool refused = message.find("authentication") != std::string::npos
        || message.find("does not exist") != std::string::npos;
    PQfinish(c_);
    c_ = nullptr;
    if (refused)
        throw Error("the queue's server refused the connection: " + message);
    throw ConnectionLost("the queue's server cannot be reached: " + message);
}

PgConnection::~PgConnection()
{
    if (c_)
        PQfinish(c_);
}

bool PgConnection::alive() const { return PQstatus(c_) == CONNECTION_OK; }

PgResult PgConnection::exec(const char* sql, const PgParams& params)
{
    const std::vector<const char*> values = params.values();
    const std::vector<int> lengths = params.lengths();
    const std::vector<int> formats = params.formats();
    // Without parameters, the simple protocol: it takes several statements.
    pg_result* r = params.size() == 0
        ? PQexec(c_, sql)
        : PQexecParams(c_, sql, params.size(), nullptr, values.data(), lengths.data(), formats.data(), 0);
    // A null result counts as a fatal error.
    const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        fail(r, sql);
    return PgResult(r);
}

void PgConnection::fail(pg_result* result, const char* sql)
{
    // The SQLSTATE code; empty when libpq gave none.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    std::string message = trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(c_));
    if (message.empty())
        message = trimmed(PQerrorMessage(c_));
    // A command libpq could not send, or an error of its own: the server may
    // have gone mid-write, which the connection shows only once it is read.
    const bool unsent = !result;
    if (unsent || code.empty())
        PQconsumeInput(c_);
    if (result)
        PQclear(result);
    // 08: connection exceptions; 57P01-57P03: the server shuts down, crashed
    // or is starting up.
    if (unsent || PQstatus(c_) != CONNECTION_OK || code.rfind("08", 0) == 0 || code.rfind("57P0", 0) == 0)
        throw ConnectionLost("the connection to the queue's server was lost: " + message);
    // These are the serialization failure and deadlock codes; callers roll back and run the
    // transaction again.
    if (code == "40001" || code == "40P01")
        throw TransientFailure(message);
    // Only the first 60 characters of the statement are quoted.
    std::string what(sql, std::min<std::size_t>(std::strlen(sql), 60));
    throw Error("the queue's database failed: " + message + " (in \"" + what + "…\")");
}

} // namespace lt
