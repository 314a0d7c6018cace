/*
 * Keeps a small file of marks, each pairing a search position with the sizes of output files at
 * that position. A line is a position followed by tab-separated path and size pairs; paths are
 * escaped so tabs and line ends cannot split fields. note writes the new mark first and at most
 * one earlier mark of another position, replacing the file atomically; sizeAt looks a size up in
 * the marks read.
 */
#include "app/headless/OutputMarks.h"

#include "base/Files.h"

#include <fstream>
#include <sstream>

namespace lt {

namespace {

// A path may hold any byte but NUL; TAB and line ends are escaped.
std::string escaped(const std::string& path)
{
    std::string out;
    for (const char c : path) {
        // The backslash is escaped too, so unescaped can tell a written "\t" from a path holding a
        // backslash and a t.
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r') {
            out += '\\';
            out += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', at);
        // With no tab left, npos - at reaches the end: "5\ta\t10" gives "5", "a", "10".
        out.push_back(line.substr(at, tab - at));
        if (tab == std::string::npos)
            return out;
        at = tab + 1;
    }
}

} // namespace

std::vector<OutputMarks::Mark> OutputMarks::read() const
{
    std::vector<Mark> marks;
    // A missing file reads as no lines, so no marks.
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = fields(line);
        // A mark that does not parse is as none: the files are written anew.
        if (f.size() % 2 != 1)
            continue;
        // stoll throws on a field that is not a number or is out of range; that line is then
        // skipped.
        try {
            Mark m;
            m.position = std::stoll(f[0]);
            for (std::size_t i = 1; i + 1 < f.size(); i += 2)
                m.sizes.emplace_back(unescaped(f[i]), std::stoll(f[i + 1]));
            marks.push_back(std::move(m));
        } catch (const std::exception&) {
        }
    }
    return marks;
}

std::optional<std::int64_t> OutputMarks::sizeAt(std::int64_t position, const std::string& file) const
{
    for (const Mark& m : read()) {
        if (m.position != position)
            continue;
        for (const auto& [path, size] : m.sizes)
            if (path == file)
                return size;
        // The first mark of the position decides: a file it does not list gives no size, even if a
        // later mark lists it.
        return std::nullopt;
    }
    return std::nullopt;
}

void OutputMarks::note(std::int64_t position, const Sizes& sizes)
{
    std::vector<Mark> marks = read();
    // Example: the file holds 40 then 30; note(50) writes 50 then 40, while note(40) writes the
    // new 40 then 30.
    std::vector<Mark> kept{Mark{position, sizes}};
    // The mark before, unless it is of the same position: that one is noted anew.
    for (Mark& m : marks)
        if (m.position != position && kept.size() < 2)
            kept.push_back(std::move(m));
    std::string text;
    for (const Mark& m : kept) {
        text += std::to_string(m.position);
        for (const auto& [path, size] : m.sizes)
            text += '\t' + escaped(path) + '\t' + std::to_string(size);
        text += '\n';
    }
    writeFileAtomic(path_, text, WriteErrors::CannotCreate);
}

} // namespace lt
