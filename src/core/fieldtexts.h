#pragma once
// The main window's thirteen edit fields, each known by its control name, and their texts: the
// only store of the twelve measures and of the output file name. The generator reads them, the
// project file stores them in this order, the window shows them.

#include <array>
#include <cstddef>
#include <string>

namespace morvel {

// In number order, which is also the order of the project file's first thirteen lines.
enum class Field : std::size_t {
    Edit1,   // width
    Edit2,   // height
    Edit3,   // length
    Edit4,   // the output file name (not a measure)
    Edit5,   // height of the front of the bonnet
    Edit6,   // length to the foot of the windscreen
    Edit7,   // length to the top of the windscreen
    Edit8,   // length from the rear to the foot of the rear window
    Edit9,   // length from the rear to the top of the rear window
    Edit10,  // height of the rear of the bonnet
    Edit11,  // height of the top of the rear face
    Edit12,  // height of the foot of the rear window
    Edit13,  // height of the lower edge of the front and rear faces
};

inline constexpr std::size_t FieldCount = 13;

// Every field, in number order.
inline constexpr std::array<Field, FieldCount> AllFields = {
    Field::Edit1, Field::Edit2, Field::Edit3,  Field::Edit4,  Field::Edit5,  Field::Edit6, Field::Edit7,
    Field::Edit8, Field::Edit9, Field::Edit10, Field::Edit11, Field::Edit12, Field::Edit13};

// The control's name: "Edit1" ... "Edit13".
inline std::string fieldName(Field field)
{
    return "Edit" + std::to_string(static_cast<std::size_t>(field) + 1);
}

// The thirteen texts, reached by field; iterating visits them in number order.
struct FieldTexts {
    std::array<std::string, FieldCount> texts;

    std::string& operator[](Field field) { return texts[static_cast<std::size_t>(field)]; }
    const std::string& operator[](Field field) const { return texts[static_cast<std::size_t>(field)]; }
    auto begin() { return texts.begin(); }
    auto end() { return texts.end(); }
    auto begin() const { return texts.begin(); }
    auto end() const { return texts.end(); }
    bool operator==(const FieldTexts&) const = default;
};

}  // namespace morvel
