#pragma once
// Text files, line by line, as 8-bit text (UTF-8 here), strings byte for byte, no byte-order mark.
//
// Output: every line written, the last one too, ends with CR LF.
// Input:  a text line runs up to LF; CR is never part of a line, so CR LF and LF read alike.
//         Past the end of the file every text line reads empty and every integer reads 0.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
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

// Writes a file so that a failure never destroys what was there, and a killed run leaves
// nothing behind: the lines go to an unnamed temporary file in the target's folder (O_TMPFILE),
// and commit() gives it a name only once every line was written and synced. A file system
// without unnamed files gets a hidden named one (".<name>.XXXXXX") instead. Destroying the
// object without commit() throws the temporary file away. After the rename the folder is
// synced too, so the new name survives a power cut.
//
// The constructor reports a target that cannot be written before anything else happens:
// empty name -> I/O error 105, missing folder -> "Invalid filename", read-only file or
// protected folder -> "File access denied". A symbolic link, dangling or not, is followed to
// the name it ends at, and that file is written. A device or a pipe is written into directly;
// opening one never waits (a pipe without a reader is I/O error 6), and a pipe whose reader goes
// away fails the write (I/O error 32) instead of ending the program with SIGPIPE.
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
    void openNamedTemporary();
    int linkIntoPlace();
    void discard() noexcept;

    class HeldSigpipe;

    std::string target_;
    std::string temp_;  // a named temporary file that must go if the run fails
    std::unique_ptr<HeldSigpipe> heldSigpipe_;  // while writing into a device or a pipe
    std::FILE* file_ = nullptr;
    unsigned mode_ = 0666;
    bool unnamed_ = false;  // file_ is an O_TMPFILE file, still without a name
    bool device_ = false;   // file_ is the target itself (a device or a pipe)
    bool committed_ = false;
};

// Reads lines from a whole text held in memory.
class TextInput {
public:
    explicit TextInput(std::string text) : text_(std::move(text)) {}

    // Reads the whole file; a missing file -> "File not found", a missing folder ->
    // "Invalid filename", no read permission -> "File access denied". Pipes and devices are read
    // without ever waiting for long (wholefile.h). A file above maxBytes is not read: it fails
    // with tooLargeMessage, or with I/O error 27 (EFBIG) when that is empty.
    static TextInput fromFile(const std::string& fileName, std::size_t maxBytes = kMaxTextFileBytes,
                              const std::string& tooLargeMessage = {});

    // Far beyond any text file Morvel reads or writes; it only keeps /dev/zero from filling memory.
    static constexpr std::size_t kMaxTextFileBytes = std::size_t{256} << 20;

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

// True when text is well-formed UTF-8: no overlong forms, no UTF-16 surrogates, nothing above
// U+10FFFF.
bool isValidUtf8(std::string_view text);

// Windows-1250 (the Central European code page of older Windows programs) as UTF-8. The five
// bytes that code page leaves undefined (81, 83, 88, 90, 98) become the C1 control characters
// U+0081 ... U+0098, as Windows itself decodes them, so no byte is lost.
std::string utf8FromWindows1250(std::string_view text);

// A text line of a file written by others: kept byte for byte when it is UTF-8, read as
// Windows-1250 otherwise. (A Windows-1250 line that happens to be valid UTF-8, such as the
// pair "\xC3\xA9", is taken as UTF-8; Hungarian text hardly ever is.)
std::string utf8Line(std::string_view line);

}  // namespace morvel
