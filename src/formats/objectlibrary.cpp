/*
 * Reads an object file once for each path and hands the same shared result, or the same error, to
 * whoever asks for that path again. An animated file is read with a LibraryLoader that leads back
 * into ObjectLibrary::load, so the files it names recurse through the same cache. The set of paths
 * still being read is what stops loops and overlong chains.
 */
#include "formats/objectlibrary.h"

#include "core/error.h"
#include "core/utf8path.h"
#include "formats/animated/animatedreader.h"
#include "formats/filelookup.h"
#include "formats/objectfiles.h"

#include <new>

namespace morvel {

namespace {

// Real animated objects nest two or three deep; a chain longer than this is a loop in disguise.
constexpr std::size_t kMaxNesting = 16;

std::string folderOf(const std::string& path)
{
    return utf8FromPath(pathFromUtf8(path).parent_path());
}

bool isAnimatedName(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return ext == "animated";
}

}  // namespace

std::optional<std::string> LibraryLoader::find(std::string_view name) const
{
    return FolderFiles(folder_).find(name);
}

AnimatedObjectFile readAnimatedObjectFile(const std::string& path, ObjectLibrary& library)
{
    const std::string bytes = readObjectBytes(path);
    LibraryLoader loader(library, folderOf(path));
    return readAnimatedObject(bytes, loader);
}

LoadedObject ObjectLibrary::load(const std::string& path)
{
    if (const auto it = byPath_.find(path); it != byPath_.end())
        return entries_[it->second].loaded;
    // The two refusals here are returned but not stored, because they hold only for the chain
    // being read now.
    if (reading_.contains(path))
        return {nullptr, nullptr, "it names itself, through the files it names"};
    // reading_ holds one path for each open level: with 16 open, the next is refused.
    if (reading_.size() >= kMaxNesting)
        return {nullptr, nullptr, "the files it names nest more than " + std::to_string(kMaxNesting) + " deep"};
    reading_.insert(path);
    LoadedObject loaded;
    try {
        if (isAnimatedName(path))
            loaded.animated = std::make_shared<AnimatedObjectFile>(readAnimatedObjectFile(path, *this));
        else
            loaded.object = std::make_shared<ObjectFile>(readObjectFile(path));
    } catch (const std::bad_alloc&) {
        loaded.error = "not enough memory to read it";
    } catch (const std::exception& e) {
        loaded.error = e.what();
    }
    reading_.erase(path);
    // The index is taken before the entry is pushed, so it points at the entry added next.
    byPath_.emplace(path, entries_.size());
    entries_.push_back({path, loaded});
    return loaded;
}

}  // namespace morvel
