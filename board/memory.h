// vestral — memory for the large tables that the search probes at random.
#pragma once

#include <cstddef>

// Zero-filled memory straight from the kernel, on a 2 MB boundary and with a
// request for huge pages, so that a probe seldom misses the TLB as well as
// the cache; every page is resident on return. Never returned; nullptr when
// memory is short.
void* allocateHuge(size_t bytes);
