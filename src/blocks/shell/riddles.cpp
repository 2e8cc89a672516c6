/*
 * Answers a level number with a line from a fixed table; the returned view points at a string
 * literal, so it stays valid for the whole run.
 */
#include "blocks/shell/riddles.h"

#include <array>

namespace qv::blocks {

namespace {

// Riddles 6 and 9 end with a blank, as they always have on screen.
constexpr std::array<std::string_view, 16> kRiddles = {
    "It is one of the most abundant molecules on our planet",
    "What is sweet and your body uses it to provide energy?",
    "It is present in tea and coffee",
    "The lack of it killed many pirates and sailors!",
    "It is necessary if you want to have healthy bones!",
    "It is required to synthesize important molecules in our brain ",
    "It will make your mouth burn when you eat chili peppers !!",
    "It will make you sneeze when you have an allergy!",
    "It is one of the most important molecules in our cells ",
    "It makes your mouth feel cool when you eat peppermint candies!",
    "It makes your heart go fast when you are scared",
    "This molecule works in your brain and makes you feel positive",
    "Why does vinegar taste sour?",
    "The nerves use this molecule to talk to the muscles",
    "You may need it to fight naughty germs in your body!",
    "It revolutionised the treatment of cancer",
};

} // namespace

std::string_view riddleTextFor(int r) {
    if (r < 1 || r > static_cast<int>(kRiddles.size())) {
        return "Riddle0";
    }
    // Level numbers start at 1 and the array at 0: r = 1 reads index 0 and r = 16 reads index 15.
    // The range check has to come first, because operator[] does no checking of its own.
    return kRiddles[static_cast<size_t>(r - 1)];
}

} // namespace qv::blocks
