#pragma once

// Input scripts drive headless runs and tests: a text file of timed input events that the input
// service feeds through the same path as SDL's events.
//
// Format: one event per line; '#' starts a comment; blank lines are skipped; words are separated
// by spaces or tabs. Each line is
//
//     <when> <event>
//
// <when> is either
//     frame N     the N-th frame after the script starts (0 = the first frame it is played in)
//     time T      the first frame whose unscaled time is at least T seconds after the script's
//                 first frame (time scale does not slow scripts down)
// Frame lines must not go back in frame, time lines not back in time; the two kinds may mix.
//
// <event> is one of
//     touch down ID X Y       a finger touches; ID is any whole number naming it in this script
//     touch move ID X Y
//     touch up ID [X Y]       lifted, where it is or at X Y
//     touch cancel ID         taken away by the system (no tap, no drop position)
//     pointer X Y             the mouse moves (no button needed)
//     button down BUTTON [X Y]   a mouse button: primary, secondary or middle
//     button up BUTTON [X Y]
//     key down NAME           a key by SDL's name, any case: A, Space, Left, Escape, Left Shift...
//     key up NAME             (the rest of the line is the name, so names may contain spaces)
//     quit                    the user closes the application
//     app EVENT               the system speaks of the app as a whole: will-enter-background,
//                             did-enter-background, will-enter-foreground, did-enter-foreground,
//                             terminating, low-memory (a phone); focus-lost, focus-gained,
//                             minimized, restored (a desktop window)
//
// X and Y are screen pixels with the origin at the bottom-left and y up, or percentages of the
// screen's width and height written with a '%' ("50% 25%" is the middle of the lower half), at
// most a million either way. The mouse's primary button acts as a finger, exactly as on desktop.
//
// Example (tests/platform/input/data/drag_and_tap.txt has a longer one):
//     frame 0   touch down 1 50% 50%
//     frame 3   touch move 1 60% 50%
//     frame 6   touch up 1
//     time 0.5  key down Space
//     time 0.6  key up Space

#include "platform/core/result.h"
#include "platform/input/input_event.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// One line of a script: when it fires and the event it injects.
struct InputScriptStep {
    enum class When { Frame, Time };
    When when = When::Frame;
    /// For `When::Frame`: frames after the script's first frame.
    int64_t frame = 0;
    /// For `When::Time`: unscaled seconds after the script's first frame.
    double time = 0.0;
    InputEvent event;
    /// Line in the source, for messages.
    int line = 0;
};

/// A parsed script: its source name (file or label) and its steps in file order.
struct InputScript {
    std::string name;
    std::vector<InputScriptStep> steps;
};

/// Reads a script. Errors name the source and line: "drag.txt:4: unknown key name 'Spcae'".
/// Nothing is kept of a refused script.
[[nodiscard]] Result<InputScript> parseInputScript(std::string_view text, std::string_view sourceName);
/// Reads a script file.
[[nodiscard]] Result<InputScript> loadInputScript(const std::filesystem::path& file);

} // namespace qv
