// vestral — what differs between operating systems, behind one header: the
// input readiness test and the blocking read of standard input, the two
// clocks, and the memory for the large tables. Each system has one source
// file implementing these (platform_posix.cpp, ...); the build picks one,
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

// Zero-filled memory for a large table probed at random, aligned to 2 MB,
// with huge pages where the system grants them, and every page resident on
// return. Never returned; nullptr when memory is short.
void* allocateHuge(size_t bytes);
