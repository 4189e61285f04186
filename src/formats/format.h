#pragma once
// One object format as the viewer and the check see it: its name, the extensions it takes, a
// look at a file's first bytes, and reading the whole file into the object model. Each format's
// syntax lives in a folder of its own (b3dcsv/, x/, obj/) as free functions; the registry
// (registry.h) wraps each in this interface and holds the one list of them.

#include "model/objectmodel.h"
#include "model/referencedfiles.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace morvel {

// What a format makes of a file's first bytes.
struct Sniff {
    enum class Verdict {
        Object,       // the format reads it
        NotAnObject,  // plainly something else (reason says what)
        Unknown,      // nothing to tell by; reading will show
    };
    Verdict verdict = Verdict::Unknown;
    std::string reason;  // for NotAnObject: "not an object file (no MeshBuilder in its first 100 lines)"
};

class ObjectFormat {
public:
    virtual ~ObjectFormat() = default;
    // "B3D", "CSV": as named in messages and file dialogs.
    virtual std::string_view name() const = 0;
    // Lower case, without the dot.
    virtual std::span<const std::string_view> extensions() const = 0;
    // firstBytes: at most kSniffBytes of the file's start.
    virtual Sniff sniff(std::string_view firstBytes) const = 0;
    // Never throws on content: every problem is listed in the object.
    virtual ObjectFile read(std::string_view bytes, const ReferencedFiles& files) const = 0;
};

// How much of a file's start a sniff is given: 100 long lines of a CSV file fit.
inline constexpr std::size_t kSniffBytes = std::size_t{256} << 10;

}  // namespace morvel
