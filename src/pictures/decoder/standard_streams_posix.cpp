// On POSIX systems the standard streams never translate line ends.
#include "pictures/decoder/standard_streams.h"

namespace morvel::picture {

void useBinaryStandardStreams() {}

}  // namespace morvel::picture
