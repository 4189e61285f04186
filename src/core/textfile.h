#pragma once
// Text files, line by line, as 8-bit text (UTF-8 here), strings byte for byte, no byte-order mark.
//
// Output: every line written, the last one too, ends with CR LF.
// Input:  a text line runs up to LF; CR is never part of a line, so CR LF and LF read alike.
//         Past the end of the file every text line reads empty and every integer reads 0.

#include <cstddef>
#include <cstdint>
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
// nothing behind: the lines go to a temporary file in the target's folder, and commit() puts it
// in the target's place only once every line was written and flushed to the disk. Destroying the
// object without commit() throws the temporary file away. How each system does it is in
// textfile_posix.cpp and textfile_windows.cpp; in short:
//   - Linux: an unnamed file (O_TMPFILE) linked into place, or on file systems without them a
//     hidden ".<name>.XXXXXX" (for a name too long for that, ".<start of name>~<check sum>.XXXXXX")
//     renamed over the target; the folder is synced after the rename. Once the new file is in
//     place the save has succeeded: a failure of that last sync (or of the file's close) is not
//     reported, as the target holds the new file, and after a power cut the earlier or the new
//     one, whole. A write beyond the file-size limit (ulimit -f) fails ("File too large") instead
//     of ending the program.
//   - Windows: a hidden ".<name>.XXXXXX" flushed, then ReplaceFileW / MoveFileExW.
// A temporary file is locked while it is written, so that a save can remove the ones of its own
// target that an earlier, killed save left behind, and never one that another save still writes.
//
// The constructor reports a target that cannot be written before anything else happens:
// empty name -> I/O error 105, missing folder -> "Invalid filename", read-only file or
// protected folder -> "File access denied". A symbolic link, dangling or not, is followed to
// the name it ends at, and that file is written. A device or a pipe (also one named through a
// link the system resolves itself, as /dev/stdout is) is written into directly;
// opening one never waits (a pipe without a reader fails), a pipe whose reader goes away fails
// the write instead of ending the program, and everything must go
// into it within kFileDeadline of the opening ("File took too long to write").
// From here on, a write beyond the system's file-size limit fails with "File too large" instead
// of ending the program (POSIX's SIGXFSZ); nothing to do where there is no such signal.
void failWritesBeyondFileSizeLimit();

class ReplaceFileOutput final : public TextOutput {
public:
    explicit ReplaceFileOutput(const std::string& fileName);
    ~ReplaceFileOutput() override;
    ReplaceFileOutput(const ReplaceFileOutput&) = delete;
    ReplaceFileOutput& operator=(const ReplaceFileOutput&) = delete;

    void commit();

    // What each system does with the bytes (fileplatform.h).
    class Target;

protected:
    void write(std::string_view bytes) override;

private:
    void flush();

    std::unique_ptr<Target> target_;
    std::string buffer_;  // lines not yet handed to target_
};

// Reads lines from a whole text held in memory.
class TextInput {
public:
    explicit TextInput(std::string text) : text_(std::move(text)) {}

    // Reads the whole file; a missing file -> "File not found", a missing folder ->
    // "Invalid filename", no read permission -> "File access denied". A pipe or device must give all of its
    // content within kFileDeadline (wholefile.h). A file above maxBytes is not read: it fails
    // with tooLargeMessage, or with "File too large" when that is empty.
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

}  // namespace morvel
