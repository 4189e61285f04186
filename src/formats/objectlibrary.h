#pragma once
// The object files that animated objects and trains name, each read once through its format
// (an animated object reading the files it names in turn), names found relative to the file
// that gives them. A file that names itself, directly or through others, is refused, and so is
// nesting deeper than any real object goes.

#include "model/animatedmodel.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace morvel {

class ObjectLibrary {
public:
    // A file read, with what it gave.
    struct Entry {
        std::string path;
        LoadedObject loaded;
    };

    // The file read by its format: a plain object, an animated one, or nothing and why.
    LoadedObject load(const std::string& path);

    // Every file read so far, in the order first asked for.
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::map<std::string, std::size_t> byPath_;
    std::vector<Entry> entries_;
    std::set<std::string> reading_;
};

// The loader an animated object in folder reads the files it names with.
class LibraryLoader final : public ObjectLoader {
public:
    LibraryLoader(ObjectLibrary& library, std::string folder) : library_(library), folder_(std::move(folder)) {}
    std::optional<std::string> find(std::string_view name) const override;
    LoadedObject load(const std::string& path) override { return library_.load(path); }

private:
    ObjectLibrary& library_;
    std::string folder_;
};

// Reads an animated object file from disk, the files it names through library.
AnimatedObjectFile readAnimatedObjectFile(const std::string& path, ObjectLibrary& library);

}  // namespace morvel
