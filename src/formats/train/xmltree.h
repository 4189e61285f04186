#pragma once
// Just enough XML for train.xml: elements with their text and line, attributes passed over,
// comments, processing instructions, CDATA and the five named and numeric character references.
// A document that is not well formed gives the line and the reason.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvel {

struct XmlElement {
    std::string name;
    std::string text;  // its own text and that of its children, as the simulator's InnerText
    int line = 0;
    std::vector<XmlElement> children;

    bool hasChildElements() const { return !children.empty(); }
    // The first child of that name in any letter case, or null.
    const XmlElement* child(std::string_view name) const;
};

struct XmlDocument {
    std::optional<XmlElement> root;
    std::string error;  // why there is no root
    int errorLine = 0;
};

XmlDocument parseXml(std::string_view text);

}  // namespace morvel
