// The metafile helper on Windows: started suspended, put into a Job Object that limits its
// memory and processor time and kills it when Morvel's handle to the job closes (Morvel ending
// in any way included), then let run. Its input and its picture pass through temporary files
// that the system deletes when the last handle to them closes.
#include "pictures/metafile_process_system.h"

#include "core/utf8path.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace morvel::picture::detail {

const char* const kHelperFileName = MORVEL_PICTURE_DECODER_NAME ".exe";

namespace {

// Exit status of a process ended by its job's processor-time limit.
constexpr DWORD kJobTimeLimitExit = ERROR_NOT_ENOUGH_QUOTA;

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : h_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept
    {
        reset(other.release());
        return *this;
    }

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    HANDLE release() { HANDLE h = h_; h_ = nullptr; return h; }
    void reset(HANDLE h = nullptr)
    {
        if (h_ != nullptr)
            ::CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

std::wstring wide(const std::string& utf8)
{
    return pathFromUtf8(utf8).wstring();
}

// A temporary file that the helper inherits and that disappears with its last handle.
Handle temporaryFile()
{
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, L"mvl", 0, name) == 0)
        return Handle();
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    return Handle(::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                nullptr));
}

bool writeAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return ::SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

// A job holding the helper alone: 1.5 GiB of memory, cpuSeconds of processor time, no child
// processes, and the end of the helper when the job's last handle (Morvel's) closes.
Handle limitedJob(int cpuSeconds)
{
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job)
        return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_PROCESS_MEMORY
        | JOB_OBJECT_LIMIT_PROCESS_TIME | JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = LONGLONG{cpuSeconds} * 10'000'000;
    limits.ProcessMemoryLimit = SIZE_T{1536} << 20;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        job.reset();
    return job;
}

}  // namespace

std::string runningProgramFolder()
{
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        if (length < name.size()) {
            const std::filesystem::path program(std::wstring(name.data(), length));
            return utf8FromPath(program.parent_path());
        }
        name.resize(name.size() * 2);
    }
}

bool isProgramFile(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool fileExists(const std::string& path) { return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

HelperRun runHelper(const std::string& helper, const std::vector<std::string>& arguments, std::string_view bytes,
                    const MetafileLimits& limits, QFile& output)
{
    const QDeadlineTimer deadline(limits.time);
    Handle input = temporaryFile();
    Handle picture = temporaryFile();
    Handle errors = temporaryFile();  // what the decoders say, read back when the helper is done
    if (!input || !picture || !writeAll(input.get(), bytes))
        return HelperRun{HelperEnd::NoMemory, 0, {}, {}};
    Handle job = limitedJob(limits.cpuSeconds);
    if (!job)
        return HelperRun{HelperEnd::NotStarted, 0, {}, {}};

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = picture.get();
    startup.hStdError = errors ? errors.get() : nullptr;
    std::wstring program = wide(helper);
    std::wstring commandLine = L"\"" + program + L"\"";
    for (const std::string& argument : arguments)
        commandLine += L" " + wide(argument);  // plain words: a mode and a format name
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started))
        return HelperRun{HelperEnd::NotStarted, 0, {}, {}};
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    if (!::AssignProcessToJobObject(job.get(), process.get())) {
        ::TerminateProcess(process.get(), 1);
        return HelperRun{HelperEnd::NotStarted, 0, {}, {}};
    }
    ::ResumeThread(thread.get());
    input.reset();

    // In slices, so that a program that is quitting does not wait for the helper.
    for (;;) {
        const qint64 left = deadline.remainingTime();
        const DWORD slice = static_cast<DWORD>(left < 0 ? 0 : std::min<qint64>(left, 100));
        if (::WaitForSingleObject(process.get(), slice) == WAIT_OBJECT_0)
            break;
        if (deadline.hasExpired() || helpersAbandoned()) {
            ::TerminateJobObject(job.get(), 1);
            ::WaitForSingleObject(process.get(), INFINITE);
            return HelperRun{HelperEnd::TooSlow, 0, {}, {}};
        }
    }
    DWORD status = 0;
    ::GetExitCodeProcess(process.get(), &status);

    // The picture's file, read from its start, belongs to output from here on.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(picture.get()), _O_RDONLY | _O_BINARY);
    if (fd >= 0) {
        picture.release();
        if (!output.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
            ::_close(fd);
    }

    std::string messages;
    if (errors && ::SetFilePointer(errors.get(), 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
        messages.resize(4096);
        DWORD read = 0;
        if (!::ReadFile(errors.get(), messages.data(), static_cast<DWORD>(messages.size()), &read, nullptr))
            read = 0;
        messages.resize(read);
    }
    if (status == kJobTimeLimitExit)
        return HelperRun{HelperEnd::TooSlow, 0, {}, messages};
    // An unhandled exception ends a process with its exception code (0xC0000005 and the like).
    if ((status & 0xC0000000u) == 0xC0000000u)
        return HelperRun{HelperEnd::Crashed, 0, {}, messages};
    return HelperRun{HelperEnd::Exited, static_cast<int>(status), {}, messages};
}

}  // namespace morvel::picture::detail
