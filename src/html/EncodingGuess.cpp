/*
 * Runs ICU's charset detector over at most the first MiB of a body and maps its best match to a
 * known encoding name. windows-1252 is returned whenever detection fails or names an unknown or
 * Unicode encoding.
 */
#include "html/EncodingGuess.h"
#include "html/EncodingLabels.h"

#include <memory>
#include <unicode/ucsdet.h>

namespace lt {

std::string encodingGuess(std::string_view body)
{
    const std::string fallback = "windows-1252";
    UErrorCode status = U_ZERO_ERROR;
    // The unique_ptr closes the detector on every return path.
    const std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector*)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status))
        return fallback;
    // The detector reads a sample; a megabyte tells as much as the page.
    const std::string_view sample = body.substr(0, std::size_t{1} << 20);
    ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || !match)
        return fallback;
    const char* name = ucsdet_getName(match, &status);
    if (U_FAILURE(status) || !name)
        return fallback;
    const auto known = encodingForLabel(name);
    // A Unicode guess, like an unknown label, falls back to windows-1252.
    if (!known || *known == "UTF-8" || *known == "UTF-16LE" || *known == "UTF-16BE")
        return fallback;
    return std::string(*known);
}

} // namespace lt
