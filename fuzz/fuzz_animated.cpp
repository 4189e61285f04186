// Arbitrary bytes as an animated object whose every named file is found and is an object of one
// face, or, for names ending in "animated", the same bytes again (up to a depth, as the loader's
// cycle check would stop it). Reading never throws and never crashes.
#include "formats/animated/animatedreader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

class Loader : public morvel::ObjectLoader {
public:
    explicit Loader(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::string> find(std::string_view name) const override
    {
        if (name.empty() || name.size() > 64)
            return std::nullopt;
        return std::string(name);
    }

    morvel::LoadedObject load(const std::string& path) override
    {
        if (path.ends_with("animated") && depth_ < 3) {
            ++depth_;
            auto nested = std::make_shared<morvel::AnimatedObjectFile>(morvel::readAnimatedObject(bytes_, *this));
            --depth_;
            return {nullptr, nested, ""};
        }
        auto object = std::make_shared<morvel::ObjectFile>();
        object->meshes.push_back({});
        object->meshes.back().vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        object->meshes.back().faces.push_back({{0, 1, 2}, {}, false, {}, {}, 1});
        return {object, nullptr, ""};
    }

private:
    std::string_view bytes_;
    int depth_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Loader loader(bytes);
    const morvel::AnimatedObjectFile file = morvel::readAnimatedObject(bytes, loader);
    if (file.faceCount() > file.stateCount())
        __builtin_trap();
    return 0;
}
