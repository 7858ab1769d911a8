// Pages printed readably in test failures.
#pragma once

#include <ostream>

#include "provider/page.h"

namespace tunegrab::provider {

inline void PrintTo(const Page& page, std::ostream* out) {
    *out << ServiceName(page.service) << " page of kind " << static_cast<int>(page.kind)
         << ", id \"" << page.id << "\", form " << static_cast<int>(page.form);
}

}  // namespace tunegrab::provider
