#pragma once
// Text files, line by line, as 8-bit text (UTF-8 here), strings byte for byte, no byte-order mark.
//
// Output: every line written, the last one too, ends with CR LF.
// Input:  a text line runs up to LF; CR is never part of a line, so CR LF and LF read alike.
//         Past the end of the file every text line reads empty and every integer reads 0.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace morvel {

// Where writers send their lines. Owns the line end.
class TextOutput {
public:
    virtual ~TextOutput() = default;
    void writeLine(std::string_view text);

protected:
    virtual void write(std::string_view bytes) = 0;
};

// Collects the lines in memory (tests, benchmarks).
class StringOutput final : public TextOutput {
public:
    const std::string& text() const { return buffer_; }

protected:
    void write(std::string_view bytes) override { buffer_.append(bytes); }

private:
    std::string buffer_;
};

// Writes a file so that a failure never destroys what was there: the lines go to a temporary
// file beside the target, and commit() puts it in the target's place only once every line was
// written and the file closed. Destroying it without commit() removes the temporary file.
//
// The constructor reports a target that cannot be written before anything else happens:
// empty name -> I/O error 105, missing folder -> "Invalid filename", read-only file or
// protected folder -> "File access denied". A device or a pipe is written into directly.
class ReplaceFileOutput final : public TextOutput {
public:
    explicit ReplaceFileOutput(const std::string& fileName);
    ~ReplaceFileOutput() override;
    ReplaceFileOutput(const ReplaceFileOutput&) = delete;
    ReplaceFileOutput& operator=(const ReplaceFileOutput&) = delete;

    void commit();

protected:
    void write(std::string_view bytes) override;

private:
    void discard() noexcept;

    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    unsigned mode_ = 0666;
    bool committed_ = false;
};

// Reads lines from a whole text held in memory.
class TextInput {
public:
    explicit TextInput(std::string text) : text_(std::move(text)) {}

    // Reads the whole file; a missing file -> "File not found", a missing folder ->
    // "Invalid filename", no read permission -> "File access denied".
    static TextInput fromFile(const std::string& fileName);

    bool atEnd() const { return pos_ >= text_.size(); }

    // Everything up to the next LF, without CR characters; moves past the LF.
    std::string readLine();

    // A number line: skips every character below code 33 (line ends too), takes the run of at
    // most 32 characters up to the next character below 33, converts it as an optionally signed
    // decimal in the 32-bit range ("Invalid numeric input" otherwise), then skips the rest of the line.
    //   "12 mm" -> 12    " -7" -> -7    "+7" -> 7    "12mm", "1.5", "2147483648" -> error
    std::int32_t readInteger();

private:
    std::string text_;
    std::size_t pos_ = 0;
};

}  // namespace morvel
