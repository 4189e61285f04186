/*
 * Writes and reads text files line by line. Output gathers in a buffer that goes to the target
 * whenever it reaches 64 KB; commit() sends the rest, and later writes are refused. Input is
 * loaded in full first, then readLine and readInteger move one shared position through it.
 */
#include "core/textfile.h"

#include "core/error.h"
#include "core/fileplatform.h"
#include "core/wholefile.h"

#include <climits>

namespace morvel {

namespace {

// Lines are handed to the system in pieces of this size.
constexpr std::size_t kWriteChunk = 64 * 1024;

}  // namespace

void TextOutput::writeLine(std::string_view text)
{
    write(text);
    write("\r\n");
}

ReplaceFileOutput::ReplaceFileOutput(const std::string& fileName)
{
    if (fileName.empty())
        throwFileError(FileErrorCode::FileNotAssigned);
    target_ = openReplaceTarget(fileName);
}

ReplaceFileOutput::~ReplaceFileOutput() = default;

void ReplaceFileOutput::write(std::string_view bytes)
{
    // The target is gone after commit() and after a failed flush, so neither can be followed by
    // more output.
    if (!target_)
        throwFileError(FileErrorCode::FileNotAssigned);
    buffer_.append(bytes);
    if (buffer_.size() >= kWriteChunk)
        flush();
}

void ReplaceFileOutput::flush()
{
    try {
        target_->write(buffer_);
    } catch (...) {
        target_.reset();  // a failed target has thrown its temporary file away
        buffer_.clear();
        throw;
    }
    buffer_.clear();
}

void ReplaceFileOutput::commit()
{
    if (!target_)
        throwFileError(FileErrorCode::FileNotAssigned);
    flush();
    // Taking the target out first leaves target_ null even if its commit throws, so a second
    // attempt is refused.
    const std::unique_ptr<Target> target = std::move(target_);
    target->commit();
}

TextInput TextInput::fromFile(const std::string& fileName, std::size_t maxBytes, const std::string& tooLargeMessage)
{
    if (fileName.empty())
        throwFileError(FileErrorCode::FileNotFound);
    WholeFile file = readWholeFile(fileName, maxBytes, FileKinds::Any);
    if (!file.ok())
        throwWholeFileError(file, fileName, tooLargeMessage);
    return TextInput(std::move(file.bytes));
}

std::string TextInput::readLine()
{
    std::string line;
    while (pos_ < text_.size()) {
        const char c = text_[pos_++];
        if (c == '\n')
            break;
        // A CR is dropped wherever it stands, so "a\rb" reads as "ab"; splitLines would end a line
        // there.
        if (c != '\r')
            line.push_back(c);
    }
    return line;
}

std::int32_t TextInput::readInteger()
{
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) < 33; };
    while (pos_ < text_.size() && isBlank(text_[pos_]))
        ++pos_;
    if (pos_ >= text_.size())
        return 0;

    std::string run;
    while (pos_ < text_.size() && run.size() < 32 && !isBlank(text_[pos_]))
        run.push_back(text_[pos_++]);

    // The rest of the line is not part of the number.
    while (pos_ < text_.size() && text_[pos_++] != '\n') {
    }

    // run has at least one character here, and the position is already past the line, so after an
    // error the next read starts on the following one.
    std::size_t i = 0;
    bool negative = false;
    if (run[i] == '+' || run[i] == '-')
        negative = run[i++] == '-';
    // A sign alone is no number.
    if (i >= run.size())
        throwFileError(FileErrorCode::InvalidNumericInput);
    std::int64_t value = 0;
    for (; i < run.size(); ++i) {
        if (run[i] < '0' || run[i] > '9')
            throwFileError(FileErrorCode::InvalidNumericInput);
        value = value * 10 + (run[i] - '0');
        // Stopping here keeps long runs from overflowing 64 bits. The extra 1 lets "-2147483648"
        // through; the check after negation rejects the positive value.
        if (value > static_cast<std::int64_t>(INT32_MAX) + 1)
            throwFileError(FileErrorCode::InvalidNumericInput);
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        throwFileError(FileErrorCode::InvalidNumericInput);
    return static_cast<std::int32_t>(value);
}

}  // namespace morvel
