// vestral — what differs between operating systems, behind one header: the
// input readiness test and the blocking read of standard input, the two
// clocks, and the memory for the large tables. Each system has one source
// file in platform/ implementing these, named after it (posix.cpp,
// windows.cpp, wasm.cpp); the build picks the one for its target system,
// and nothing else in the engine knows which system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>

// Prepares standard input and output once, before the banner (on systems
// whose streams translate line ends, both are put in binary mode so that
// every line ends in "\n" alone).
void platformInit();

// True when standard input can be read without waiting: a line (or part
// of one) is waiting, the input has ended, or it failed. Never blocks.
bool platformInputReady();

// Reads up to `size` bytes of standard input into `buffer`, waiting until
// at least one byte is there. Returns the number of bytes read, or 0 at
// the end of input or on an error that ends the conversation.
size_t platformReadInput(char* buffer, size_t size);

// A monotonic wall clock in milliseconds (any fixed origin).
int64_t platformWallMillis();

// Processor time used by this program, in microseconds.
int64_t platformProcessorMicros();

// Zero-filled memory for a large table probed at random, with every page
// resident on return. Never returned; nullptr when memory is short. The
// alignment is each system's own: 2 MB on POSIX, with huge pages where the
// kernel grants them, and on Windows, with large pages where the account
// holds the privilege to lock pages in memory (an ordinary one does not)
// and normal ones otherwise; 4096 bytes in WebAssembly, whose
// linear memory has no pages to map. Any of them keeps the hash table's
// 64-byte buckets each on one cache line.
void* allocateHuge(size_t bytes);
