#pragma once
#include <string>

namespace lt {

// Why a page's links could not be read, as every search says it.
inline constexpr const char* kRendererEnded = "The page's renderer has ended; its links cannot be read";
inline constexpr const char* kRendererCrashed = "The page's renderer crashed; its links cannot be read";
// The page's renderer did not answer within waitMs.
std::string noAnswerWithin(int waitMs);
// The page's renderer ran out of the memory a page may have, limitMiB.
std::string tooMuchMemory(int limitMiB);

} // namespace lt
