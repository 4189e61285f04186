#pragma once
// Referenced files held in memory for the OBJ tests: names resolve as the simulator resolves them
// relative to the object's folder, with both separators and any letter case ("Tex\A.PNG" finds
// "tex/a.png"); a path is "mem:" and the name as stored.

#include "core/error.h"
#include "model/referencedfiles.h"

#include <algorithm>
#include <map>
#include <string>

namespace morvel::test {

class MemoryFiles : public ReferencedFiles {
public:
    MemoryFiles() = default;
    MemoryFiles(std::initializer_list<std::pair<const std::string, std::string>> files) : files_(files) {}

    void add(const std::string& name, std::string content) { files_[name] = std::move(content); }

    std::optional<std::string> find(std::string_view name) const override
    {
        ++finds;
        const std::string wanted = normal(name);
        for (const auto& [stored, content] : files_)
            if (normal(stored) == wanted)
                return "mem:" + stored;
        return std::nullopt;
    }

    std::string read(const std::string& path) const override
    {
        ++reads;
        const auto it = files_.find(path.substr(4));
        if (!path.starts_with("mem:") || it == files_.end())
            throw Error("File not found");
        return it->second;
    }

    mutable int finds = 0;
    mutable int reads = 0;

private:
    static std::string normal(std::string_view name)
    {
        std::string out;
        for (const char c : name)
            out += c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        while (out.starts_with("/") || out.starts_with("./"))
            out.erase(0, out.starts_with("/") ? 1 : 2);
        return out;
    }

    std::map<std::string, std::string> files_;
};

}  // namespace morvel::test
