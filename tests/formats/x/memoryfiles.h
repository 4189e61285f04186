#pragma once
// The files an object names, held in memory: names resolve as the simulator resolves them for
// the tests' purposes ("/" and "\" alike, any letter case, "a/../b" as "b").
#include "model/referencedfiles.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvel::test {

class MemoryFiles final : public ReferencedFiles {
public:
    std::map<std::string, std::string> files;  // path (with "/") -> content

    std::optional<std::string> find(std::string_view name) const override
    {
        const std::string wanted = normal(name);
        for (const auto& [path, content] : files)
            if (normal(path) == wanted)
                return path;
        return std::nullopt;
    }
    std::string read(const std::string& path) const override
    {
        const auto it = files.find(path);
        if (it == files.end())
            throw std::runtime_error("File not found");
        return it->second;
    }

private:
    static std::string normal(std::string_view name)
    {
        std::vector<std::string> parts;
        std::string part;
        const auto flush = [&] {
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        };
        for (char c : name) {
            if (c == '/' || c == '\\')
                flush();
            else
                part += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        flush();
        std::string out;
        for (const auto& p : parts)
            out += (out.empty() ? "" : "/") + p;
        return out;
    }
};

}  // namespace morvel::test
