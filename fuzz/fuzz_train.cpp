// Arbitrary bytes as a train.dat, then as its extensions.cfg and as its train.xml (whose every
// named file is found and holds the same bytes). Reading never throws and never crashes, and a
// train always has at least one car, laid out from the front backwards.
#include "formats/train/trainreader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

class Files : public morvel::ReferencedFiles {
public:
    explicit Files(std::string_view bytes) : bytes_(bytes) {}
    std::optional<std::string> find(std::string_view name) const override
    {
        if (name.empty() || name.size() > 64)
            return std::nullopt;
        return std::string(name);
    }
    std::string read(const std::string&) const override { return std::string(bytes_); }

private:
    std::string_view bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    morvel::TrainFile train = morvel::readTrainDat(bytes);
    const Files files(bytes);
    morvel::readExtensionsCfg(bytes, files, train);
    morvel::readTrainXml(bytes, files, train);
    if (train.cars.empty() || train.couplers.size() + 1 != train.cars.size())
        __builtin_trap();
    // Each car stands behind the one before (or, for cars of absurd lengths, where rounding
    // leaves it: 1e71 m minus 20 m is 1e71 m).
    for (std::size_t i = 1; i < train.cars.size(); ++i)
        if (!(train.cars[i].centre <= train.cars[i - 1].centre))
            __builtin_trap();
    return 0;
}
