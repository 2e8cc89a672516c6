/*
 * Turns the text of an input script into a list of timed events and refuses the whole text at the
 * first line it cannot read. parseInputScript cuts the text into lines, strips comments, reads the
 * frame or time at the start of each line and checks its order; a LineParser then takes the
 * remaining words from left to right to fill one InputEvent. The words are views into the caller's
 * text, so that text has to last for the parse, while the steps hold their own values. Helpers
 * report failure as false plus a message, to which parseInputScript adds the source name and line
 * number.
 */
#include "platform/input/input_script.h"

#include "platform/input/input_service.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace qv {
namespace {

// The largest coordinate a script may give, in pixels or in percent.
constexpr double kFarthestCoordinate = 1e6;

// A run of separators yields no empty word, which lets LineParser::next use an empty view to mean
// that the line has ended. The carriage return counts as a separator, so lines ending in CR LF
// read the same as lines ending in LF.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// The number must fill the whole word: "12px" stops at the 'p', so ptr differs from end and the
// word is refused. An empty word and a number too large for 64 bits fail through ec.
bool parseInt(std::string_view word, int64_t& out) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end;
}

bool parseNumber(std::string_view word, double& out) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    // from_chars also accepts "inf" and "nan", which would slip through the later range checks or
    // poison the arithmetic.
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

/// "120" pixels or "50%" of the screen.
bool parseCoordinate(std::string_view word, float& value, bool& relative) {
    relative = !word.empty() && word.back() == '%';
    double v = 0.0;
    // A lone "%" leaves an empty word here, which parseNumber refuses.
    if (!parseNumber(relative ? word.substr(0, word.size() - 1) : word, v)) {
        return false;
    }
    // Far off any screen, but finite: past a float's range "1e300" would be a touch at infinity,
    // and so would "4e38%" once scaled by the screen.
    if (std::fabs(v) > kFarthestCoordinate) {
        return false;
    }
    // A percentage is stored as a fraction, "50%" as 0.5, and InputService::resolve multiplies it
    // by the screen size when the event is applied: 270 on a width of 540. Plain "120" stays 120
    // pixels.
    value = static_cast<float>(relative ? v / 100.0 : v);
    return true;
}

// A cursor over the words of one line. Each reading step moves `at` forward and returns false once
// it has failed, so steps can be chained with && and stop at the first problem.
struct LineParser {
    std::vector<std::string_view> words;
    size_t at = 0;
    std::string error;

    [[nodiscard]] bool more() const { return at < words.size(); }
    std::string_view next() { return more() ? words[at++] : std::string_view(); }

    // Keeps the first message, the one nearest the cause, and returns false so that callers can
    // fail and return in one statement.
    bool fail(std::string message) {
        if (error.empty()) {
            error = std::move(message);
        }
        return false;
    }

    // Takes two words or none. With none left, an optional position clears hasPosition, and the
    // event then happens where the touch or mouse already is.
    bool position(InputEvent& e, bool required) {
        if (!more()) {
            e.hasPosition = false;
            return required ? fail("expected a position X Y") : true;
        }
        const std::string_view xs = next();
        const std::string_view ys = next();
        // Catches a lone X, as in "touch up 1 50%", before it can be mistaken for a position that
        // was left out.
        if (ys.empty()) {
            return fail("expected a position X Y, got only '" + std::string(xs) + "'");
        }
        if (!parseCoordinate(xs, e.position.x, e.relativeX)) {
            return fail("'" + std::string(xs) + "' is not a coordinate (pixels, or a percentage like 50%)");
        }
        if (!parseCoordinate(ys, e.position.y, e.relativeY)) {
            return fail("'" + std::string(ys) + "' is not a coordinate (pixels, or a percentage like 50%)");
        }
        e.hasPosition = true;
        return true;
    }

    // Closes the fixed-length forms, so that "quit now" is refused for its extra word instead of
    // having it silently ignored.
    bool end() {
        if (more()) {
            return fail("unexpected '" + std::string(words[at]) + "'");
        }
        return true;
    }

    bool downOrUp(std::string_view word, bool& down) {
        if (word == "down") {
            down = true;
            return true;
        }
        if (word == "up") {
            down = false;
            return true;
        }
        return fail("expected down or up, got '" + std::string(word) + "'");
    }

    bool event(InputEvent& e) {
        const std::string_view device = next();
        if (device == "touch") {
            const std::string_view action = next();
            int64_t id = 0;
            const std::string_view idWord = next();
            // The id is read before the action is judged, so "touch wave" complains of the missing
            // id and "touch wave 1" of the action.
            if (!parseInt(idWord, id)) {
                return fail("expected a touch id (a whole number), got '" + std::string(idWord) + "'");
            }
            e.touchId = id;
            if (action == "down") {
                e.kind = InputEventKind::TouchDown;
                return position(e, true) && end();
            }
            if (action == "move") {
                e.kind = InputEventKind::TouchMove;
                return position(e, true) && end();
            }
            if (action == "up") {
                e.kind = InputEventKind::TouchUp;
                return position(e, false) && end();
            }
            if (action == "cancel") {
                e.kind = InputEventKind::TouchCancel;
                // hasPosition starts out true; left so, applying the cancel would first move the
                // touch to the default position (0, 0).
                e.hasPosition = false;
                return end();
            }
            return fail("expected touch down, move, up or cancel, got '" + std::string(action) + "'");
        }
        if (device == "pointer") {
            e.kind = InputEventKind::PointerMove;
            return position(e, true) && end();
        }
        if (device == "button") {
            bool down = false;
            if (!downOrUp(next(), down)) {
                return false;
            }
            e.kind = down ? InputEventKind::ButtonDown : InputEventKind::ButtonUp;
            const std::string_view name = next();
            if (name == "primary") {
                e.button = PointerButton::Primary;
            } else if (name == "secondary") {
                e.button = PointerButton::Secondary;
            } else if (name == "middle") {
                e.button = PointerButton::Middle;
            } else {
                return fail("expected button primary, secondary or middle, got '" + std::string(name) + "'");
            }
            return position(e, false) && end();
        }
        if (device == "key") {
            bool down = false;
            if (!downOrUp(next(), down)) {
                return false;
            }
            e.kind = down ? InputEventKind::KeyDown : InputEventKind::KeyUp;
            if (!more()) {
                return fail("expected a key name");
            }
            std::string name;
            // The words are joined again with single spaces, so "Left   Shift" reaches the lookup
            // as "Left Shift".
            while (more()) {
                if (!name.empty()) {
                    name += ' ';
                }
                name += next();
            }
            // Looking the name up while parsing makes a misspelt key refuse the script before any
            // of it is played.
            auto sc = InputService::scancodeFromName(name);
            if (!sc) {
                return fail("unknown key name '" + name + "'");
            }
            e.scancode = *sc;
            return true;
        }
        if (device == "quit") {
            e.kind = InputEventKind::Quit;
            return end();
        }
        if (device == "app") {
            const std::string_view name = next();
            const auto event = appEventFromName(name);
            if (!event) {
                return fail("expected an app event (will-enter-background, did-enter-background, "
                            "will-enter-foreground, did-enter-foreground, terminating, low-memory, "
                            "focus-lost, focus-gained, minimized, restored), got '" +
                            std::string(name) + "'");
            }
            e.kind = InputEventKind::App;
            e.app = *event;
            return end();
        }
        return fail("expected touch, pointer, button, key, quit or app, got '" + std::string(device) + "'");
    }
};

} // namespace

Result<InputScript> parseInputScript(std::string_view text, std::string_view sourceName) {
    InputScript script;
    script.name = std::string(sourceName);
    // Starting below zero lets frame 0 and time 0 pass the order checks. Frames and times have
    // separate marks because the two kinds may mix and are not compared with each other.
    int64_t lastFrame = -1;
    double lastTime = -1.0;
    // The time as the script spells it, so the message quotes "0.5" and not a reformatted number.
    std::string lastTimeText;
    int lineNumber = 0;
    size_t pos = 0;
    // The last line may lack a newline: eol then becomes the text's size and pos ends one past it,
    // which stops the loop. An empty text passes once as a blank line and gives a script without
    // steps.
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) {
            eol = text.size();
        }
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNumber;
        // The cut comes before the split into words, so a '#' ends the line wherever it stands,
        // inside a key name too.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        LineParser p;
        p.words = splitWords(line);
        if (!p.more()) {
            continue;
        }
        auto refuse = [&](const std::string& message) {
            return Error{script.name + ":" + std::to_string(lineNumber) + ": " + message};
        };
        InputScriptStep step;
        step.line = lineNumber;
        const std::string_view when = p.next();
        const std::string_view value = p.next();
        if (when == "frame") {
            step.when = InputScriptStep::When::Frame;
            // A missing number arrives as an empty word and is refused here as well.
            if (!parseInt(value, step.frame) || step.frame < 0) {
                return refuse("expected a frame number (0 or more), got '" + std::string(value) + "'");
            }
            // Equal frames are allowed: several events may share a frame and keep their order in
            // the file.
            if (step.frame < lastFrame) {
                return refuse("frame " + std::to_string(step.frame) + " comes after frame " +
                              std::to_string(lastFrame));
            }
            lastFrame = step.frame;
        } else if (when == "time") {
            step.when = InputScriptStep::When::Time;
            if (!parseNumber(value, step.time) || step.time < 0.0) {
                return refuse("expected a time in seconds (0 or more), got '" + std::string(value) + "'");
            }
            if (step.time < lastTime) {
                return refuse("time " + std::string(value) + " comes after time " + lastTimeText);
            }
            lastTime = step.time;
            lastTimeText = std::string(value);
        } else {
            return refuse("a line starts with 'frame N' or 'time T', not '" + std::string(when) + "'");
        }
        if (!p.more()) {
            return refuse("expected an event after '" + std::string(when) + " " + std::string(value) + "'");
        }
        if (!p.event(step.event)) {
            return refuse(p.error);
        }
        script.steps.push_back(step);
    }
    return script;
}

// Errors in the content carry just the file name, while a file that cannot be opened is reported
// with its full path.
Result<InputScript> loadInputScript(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return makeError("INPUT: [" + file.string() + "] cannot read the input script");
    }
    std::stringstream text;
    // An empty file puts this stream in a failed state but leaves its text empty, so it parses as
    // a script without steps.
    text << in.rdbuf();
    return parseInputScript(text.str(), file.filename().string());
}

} // namespace qv
