/*
 * Reads files through a 256 KiB buffer that fill refills. passLine walks the buffer to each LF
 * with memchr, keeping the bytes up to a stop byte or a limit with CRs dropped. While bytes pass,
 * watchEncoding looks for the first byte of 0x80 or above. chooseEncodingAt then reads a 64 KiB
 * sample at that file offset with pread, so the sequential position stays as it is. readLine and
 * readAddress decode with the encoding chosen so far. countLines applies the same line and
 * end-mark rules to a count, using SSE2 where present.
 */
#include "text/LineReader.h"

#include "base/IoErrors.h"
#include "text/TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lt {

namespace {
// One buffer size for the reader and countLines; a line longer than it is read in several fills.
constexpr std::size_t kBufferSize = 256 * 1024;
// Code 26 ends the file only at the start of a line; elsewhere it is line text.
constexpr char kEndOfFileMark = 26;

int openForReading(const std::string& path)
{
    // An empty path is refused with ENOENT, and no path is named in the error.
    if (path.empty())
        throwIoError(ENOENT);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwIoError(errno, path);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Retries reads interrupted by signals; returns 0 at end of file and -1 with errno on other
// errors.
ssize_t readSome(int fd, char* into, std::size_t size)
{
    for (;;) {
        ssize_t n = ::read(fd, into, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}
} // namespace

LineReader::~LineReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void LineReader::open(const std::string& path)
{
    // The new file is opened first: if that fails, the file already open stays open and its state
    // unchanged.
    int fd = openForReading(path);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    path_ = path;
    eof_ = false;
    buf_.resize(kBufferSize);
    pos_ = len_ = 0;
    bufferOffset_ = 0;
    encodingChosen_ = false;
    encoding_ = FileEncoding::Utf8;
}

bool LineReader::fill()
{
    if (eof_ || fd_ < 0)
        return false;
    // bufferOffset_ stays the file offset of buf_[0]. After two full fills it is 262144, and
    // chooseEncodingAt adds the buffer index to it.
    bufferOffset_ += static_cast<long long>(len_);
    pos_ = len_ = 0;
    ssize_t n = readSome(fd_, buf_.data(), buf_.size());
    if (n < 0)
        throwIoError(errno, path_);
    len_ = static_cast<std::size_t>(n);
    // eof_ makes every later fill return false without reading.
    if (n == 0)
        eof_ = true;
    return n > 0;
}

bool LineReader::atEof()
{
    if (fd_ < 0)
        return true;
    // atEof is called before each line is read, so a buffer run dry is refilled here, at a line
    // start.
    if (pos_ >= len_ && !fill())
        return true;
    // Here pos_ is a line start. A file "a\n", then code 26, then "\nb" has one line.
    if (buf_[pos_] == kEndOfFileMark) {
        eof_ = true;
        // Emptying the buffer with eof_ set makes every later atEof true and every later fill read
        // nothing.
        pos_ = len_ = 0;
        return true;
    }
    return false;
}

void LineReader::watchEncoding(const char* from, const char* to)
{
    if (encodingChosen_)
        return;
    const char* p = from;
    // Eight bytes at a time through ASCII text.
    for (std::uint64_t word; p + 8 <= to; p += 8) {
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    for (; p < to; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) {
            // p lies in buf_, so p - buf_.data() is its buffer index.
            chooseEncodingAt(static_cast<std::size_t>(p - buf_.data()));
            return;
        }
}

void LineReader::chooseEncodingAt(std::size_t index)
{
    // The sample is read aside, so the stream's buffer stays as it is; a
    // file that cannot be read at an offset (a pipe) is judged by what the
    // buffer holds from there.
    std::string sample(kEncodingSample, '\0');
    std::size_t got = 0;
    bool endsFile = false;
    const off_t at = static_cast<off_t>(bufferOffset_ + static_cast<long long>(index));
    for (;;) {
        // pread leaves the descriptor's offset alone, so the next read continues after the buffer.
        ssize_t n = ::pread(fd_, sample.data() + got, sample.size() - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        // When pread fails (a pipe gives ESPIPE), the sample is what the buffer holds from index,
        // at most 64 KiB. It counts as ending the file only if end of file was already met.
        if (n < 0) {
            got = std::min(len_ - index, sample.size());
            sample.assign(buf_.data() + index, got);
            endsFile = eof_;
            break;
        }
        got += static_cast<std::size_t>(n);
        // Short reads repeat until 64 KiB are read or pread returns 0; only a return of 0 marks
        // the sample as the file's end.
        if (n == 0 || got == sample.size()) {
            endsFile = n == 0;
            break;
        }
    }
    sample.resize(got);
    encoding_ = encodingOfSample(sample, endsFile);
    encodingChosen_ = true;
}

void LineReader::passLine(std::string* kept, int stop, std::size_t limit)
{
    // A null kept or a zero limit passes the line over, still watching the encoding.
    bool keeping = kept != nullptr && limit > 0;
    for (;;) {
        const char* start = buf_.data() + pos_;
        const char* end = buf_.data() + len_;
        const char* nl = static_cast<const char*>(std::memchr(start, '\n', len_ - pos_));
        const char* lineEnd = nl ? nl : end;
        // Every byte passed is watched, kept or not, so skipLine and readAddress also decide the
        // encoding.
        watchEncoding(start, lineEnd);
        if (keeping) {
            const char* keepEnd = lineEnd;
            // The stop byte is looked for only in this chunk's part of the line. Once it is found,
            // keeping ends, so later chunks of the same line add nothing.
            if (stop >= 0) {
                if (const char* s = static_cast<const char*>(std::memchr(start, stop, static_cast<std::size_t>(lineEnd - start)))) {
                    keepEnd = s;
                    keeping = false;
                }
            }
            const std::size_t from = kept->size();
            kept->append(start, keepEnd);
            // CRs are erased only from the bytes just appended, so they never count toward limit.
            kept->erase(std::remove(kept->begin() + static_cast<std::ptrdiff_t>(from), kept->end(), '\r'), kept->end());
            // For readAddress the limit is kLongestAddress + 1: a 3 MiB address is kept as 2097153
            // bytes.
            if (kept->size() >= limit) {
                kept->resize(limit);
                keeping = false;
            }
        }
        if (nl) {
            pos_ = static_cast<std::size_t>(nl - buf_.data()) + 1;
            return;
        }
        // The line runs past the buffer: refill and go on. At end of file, a last line without LF
        // ends here.
        pos_ = len_;
        if (!fill())
            return;
    }
}

std::string LineReader::readLineBytes()
{
    std::string line;
    if (!atEof())
        passLine(&line, -1, line.max_size());
    return line;
}

std::string LineReader::readLine()
{
    std::string line = readLineBytes();
    // Only now is the encoding known if this line holds the first high byte.
    return decodeText(std::move(line), encoding_);
}

std::string LineReader::readAddress()
{
    std::string address;
    // Only a space stops the address; a tab stays part of it.
    if (!atEof())
        passLine(&address, ' ', kLongestAddress + 1);
    return decodeText(std::move(address), encoding_);
}

void LineReader::skipLine()
{
    if (!atEof())
        passLine(nullptr, -1, 0);
}

void LineReader::close()
{
    if (fd_ < 0)
        return;
    // fd_ is reset before closing, so a failing close leaves nothing for the destructor to close
    // again. EINTR counts as closed.
    int fd = fd_;
    fd_ = -1;
    eof_ = false;
    pos_ = len_ = 0;
    bufferOffset_ = 0;
    if (::close(fd) != 0 && errno != EINTR)
        throwIoError(errno, path_);
}

namespace {
std::size_t countNewlines(const char* p, std::size_t n)
{
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // cmpeq gives 0xFF, which is -1, in each lane that holds LF; subtracting it adds 1 to that
    // lane's byte counter.
    const __m128i nl = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        // Byte counters overflow after 255 blocks: fold them in time.
        __m128i acc = _mm_setzero_si128();
        std::size_t blocks = std::min<std::size_t>((n - i) / 16, 255);
        for (std::size_t b = 0; b < blocks; ++b, i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, nl));
        }
        // sad_epu8 sums each half's eight byte counters into a 64-bit lane. The low sum is read at
        // bit 0 and the high one at 16-bit word 4; 16 LFs in one block give 8 + 8.
        __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums))
            + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    // The tail shorter than 16 bytes, or every byte without SSE2.
    for (; i < n; ++i)
        count += p[i] == '\n';
    return count;
}
} // namespace

long long countLines(const std::string& path, long long* counted)
{
    // With dummy in place, counted can be written without checking for null.
    long long dummy = 0;
    if (!counted)
        counted = &dummy;
    *counted = 0;
    int fd = openForReading(path);
    std::vector<char> buf(kBufferSize);
    long long lines = 0;
    bool atLineStart = true; // the last byte seen was LF, or nothing was seen
    for (;;) {
        ssize_t got = readSome(fd, buf.data(), buf.size());
        if (got < 0) {
            // errno is saved before close, which may change it.
            int err = errno;
            ::close(fd);
            throwIoError(err, path);
        }
        if (got == 0)
            break;
        std::size_t n = static_cast<std::size_t>(got);
        bool ended = false;
        // Look for an end-of-file mark at the start of a line.
        const char* from = buf.data();
        while (const char* z = static_cast<const char*>(
                   std::memchr(from, kEndOfFileMark, n - static_cast<std::size_t>(from - buf.data())))) {
            // A mark as the buffer's first byte starts a line if the previous buffer ended in LF,
            // or if nothing was read yet.
            bool lineStart = z == buf.data() ? atLineStart : z[-1] == '\n';
            if (lineStart) {
                // Only the bytes before the mark are counted, and reading stops.
                n = static_cast<std::size_t>(z - buf.data());
                ended = true;
                break;
            }
            // A mark inside a line is text; the search goes on after it.
            from = z + 1;
        }
        lines += static_cast<long long>(countNewlines(buf.data(), n));
        *counted = lines;
        // n is 0 when the mark starts the buffer; atLineStart then keeps its value.
        if (n > 0)
            atLineStart = buf[n - 1] == '\n';
        if (ended)
            break;
    }
    ::close(fd);
    // A last line without LF counts: "a\nb" gives 1 LF + 1 = 2, "a\n" gives 1, an empty file 0.
    if (!atLineStart)
        ++lines;
    *counted = lines;
    return lines;
}

} // namespace lt
