#pragma once

#include <string>

namespace qv::blocks {

/// One quiz question as the falling-block game shows it, built from one row of the "Alevel"
/// table. A plain record.
struct Question {
    /// Column 5.
    std::string questionText;
    /// Column 9, shown on the answer screen.
    std::string solutionText;
    /// Column 6: the right answer.
    std::string option1;
    /// Columns 7 and 8: the two wrong answers.
    std::string option2;
    std::string option3;
    /// Column 10: the answer picture's name under "AnswerImages/", or "null" / "n/a" for none.
    std::string answerImagePath;
    /// Where the right answer is displayed, 1 to 3.
    int rightAnswer = 1;
    /// Column 3: the page of the accompanying book.
    int pageNum = 0;
};

} // namespace qv::blocks
