// The C run-time opens the standard streams in text mode on Windows.
#include "pictures/decoder/standard_streams.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace morvel::picture {

void useBinaryStandardStreams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace morvel::picture
