#pragma once

#include "platform/core/check.h"

#include <string>
#include <vector>

namespace qv::puzzle {

/// One multiple-choice question of the puzzle's quiz, filled from one row of a question table
/// (columns 0 to 9, in this order). Plain data; the answers are the exact texts the buttons show.
struct QuestionPuzzle {
    std::string ID;
    std::string board;
    std::string topic;
    std::string PageNumber;
    std::string prot;
    /// The question shown.
    std::string question;
    /// The right answer.
    std::string correctAnswer1;
    /// The two wrong answers.
    std::string a2;
    std::string a3;
    /// The explanation shown once the question is answered.
    std::string followUp;

    /// Table columns a question reads.
    static constexpr size_t kFieldCount = 10;

    /// The question of a row of at least `kFieldCount` fields (further fields are not read).
    [[nodiscard]] static QuestionPuzzle fromRow(const std::vector<std::string>& fields) {
        QV_CHECK(fields.size() >= kFieldCount, "a question row needs ten fields");
        return QuestionPuzzle{fields[0], fields[1], fields[2], fields[3], fields[4],
                              fields[5], fields[6], fields[7], fields[8], fields[9]};
    }

    bool operator==(const QuestionPuzzle&) const = default;
};

} // namespace qv::puzzle
