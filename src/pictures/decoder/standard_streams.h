#pragma once
// The helper's standard input and output carry raw bytes (standard_streams_posix.cpp,
// standard_streams_windows.cpp).

namespace morvel::picture {

// Makes stdin and stdout pass bytes unchanged (on Windows they would turn LF into CR LF).
void useBinaryStandardStreams();

}  // namespace morvel::picture
