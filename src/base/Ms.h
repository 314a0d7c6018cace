#pragma once
#include <cstdint>

namespace lt {

// Milliseconds on a clock the caller passes in: the rules that wait know no
// clock of their own, so tests drive them with a fake one.
using Ms = std::int64_t;

} // namespace lt
