// A whole run of the instrumenter inside the calling process, from bytes in
// memory into a string: for the tests and the fuzzer, never the instrumenter.
#pragma once

#include <cstddef>
#include <string>

// Resets all process-wide state, runs the filter over `size` bytes read
// `read_size` at a time, and returns the exit status the process would have
// ended with; `output` receives every byte written. The scanner's limit exit
// comes back here instead of ending the process. State is reset again after
// the run, so nothing a run grew outlives it. With `reports`, the run's
// reports are collected there as the batch mode's reply holds them.
int run_in_memory(const unsigned char *data, std::size_t size, std::size_t read_size, std::string &output,
                  std::string *reports = nullptr);
