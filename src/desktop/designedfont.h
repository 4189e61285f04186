#pragma once
// The font system's start, begun early. The first text a window lays out waits until the system's
// font configuration has been read (fontconfig: some sixty files, about a tenth of Morvel's start),
// none of which the application object's own start needs. A FontSystemStart made before the
// application object reads it beside that start; the window then finds it read. Where the font
// system starts at no cost worth taking off (Windows), it does nothing
// (designedfont_posix.cpp, designedfont_windows.cpp).

#include <thread>

namespace morvel {

// The face that stands in for "MS Sans Serif" among a Linux machine's fonts, for the Linux build
// and for the Windows build under Wine, which uses them: its metrics are close enough that every
// caption fits beside its field and on its button.
inline constexpr const char* StandInFace = "Liberation Sans";

class FontSystemStart {
public:
    FontSystemStart();
    // Waits for the reading to end.
    ~FontSystemStart();
    FontSystemStart(const FontSystemStart&) = delete;
    FontSystemStart& operator=(const FontSystemStart&) = delete;

    // Waits for the reading to end; after it, the font system is as the first text would leave it.
    void wait();

private:
    std::thread reader_;
};

}  // namespace morvel
